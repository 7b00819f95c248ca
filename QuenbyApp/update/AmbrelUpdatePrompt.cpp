#include "QuenbyApp/update/AmbrelUpdatePrompt.h"

#include <string_view>
#include <utility>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

constexpr size_t kNotesLimit = 2'000;

// Replaces each occurrence left to right, in one pass over the text.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t done = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done);
        out.append(to);
        done = at + from.size();
    }
    if (done == 0) return;
    out.append(text, done);
    text = std::move(out);
}

// Removes every "<" ... ">" holding at least one character (the pattern
// "<[^>]+>"). The next ">" is looked up once per ">", not once per "<".
std::string withoutTags(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t close = 0;  // the first ">" at or after the current position, or npos
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            if (close != std::string::npos && close <= i) close = text.find('>', i + 1);
            if (close != std::string::npos && close > i + 1) {
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

std::string cleanedUpdateNotes(const std::optional<std::string>& notes) {
    if (!notes) return {};
    std::string cleaned = text::sanitizeUTF8(*notes);
    replaceAll(cleaned, "</li>", "\n");
    cleaned = withoutTags(cleaned);
    replaceAll(cleaned, "&lt;", "<");
    replaceAll(cleaned, "&gt;", ">");
    replaceAll(cleaned, "&quot;", "\"");
    replaceAll(cleaned, "&#x27;", "'");
    replaceAll(cleaned, "&amp;", "&");
    return text::characterPrefix(text::trimmed(cleaned), kNotesLimit);
}

AmbrelUpdatePromptContent AmbrelUpdatePromptContent::make(const std::string& version,
                                                          const std::optional<std::string>& notes, bool ready) {
    AmbrelUpdatePromptContent content;
    content.windowTitle = "Ambrel更新";
    content.messageText = ready ? "更新 " + version + " 已准备好" : "正在下载更新 " + version;
    content.informativeText = ready ? "确认后将重启Ambrel并完成安装。" : "下载会在后台继续，你可以先做其他工作。";
    if (const std::string cleaned = cleanedUpdateNotes(notes); !cleaned.empty())
        content.informativeText += "\n\n" + cleaned;
    content.symbolName = "arrow.up.circle.fill";
    content.symbolDescription = "应用更新";
    content.installTitle = "重启并安装";
    content.installEnabled = ready;
    content.laterTitle = ready ? "稍后" : "后台继续";
    return content;
}

AmbrelUpdatePrompt::AmbrelUpdatePrompt(WindowFactory makeWindow, std::function<void()> confirm,
                                       std::function<void()> postpone)
    : makeWindow_(std::move(makeWindow)), confirm_(std::move(confirm)), postpone_(std::move(postpone)) {}

AmbrelUpdatePrompt::~AmbrelUpdatePrompt() = default;

void AmbrelUpdatePrompt::show(const std::string& version, const std::optional<std::string>& notes, bool ready,
                              bool focus) {
    hide();
    shown_ = AmbrelUpdatePromptContent::make(version, notes, ready);
    if (!window_ && makeWindow_)
        window_ = makeWindow_({.installNow = [this] { installNow(); }, .later = [this] { later(); }});
    if (window_) window_->present(*shown_, focus);
}

void AmbrelUpdatePrompt::hide() {
    if (!shown_) return;
    if (window_) window_->dismiss();
    shown_.reset();
}

void AmbrelUpdatePrompt::installNow() {
    if (confirm_) confirm_();
}

void AmbrelUpdatePrompt::later() {
    if (!shown_) return;
    const bool wasReady = shown_->installEnabled;
    hide();
    if (wasReady && postpone_) postpone_();
}

}  // namespace quenby::app
