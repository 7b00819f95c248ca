#pragma once

// The update prompt's logic: what the non-modal window shows for an update
// being downloaded or ready, the release notes cleaned to plain text, and the
// two buttons' actions. The window itself is drawn by the interface layer
// behind AmbrelUpdatePromptWindow. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenby::app {

// What one prompt shows; every text is plain text.
struct AmbrelUpdatePromptContent {
    std::string windowTitle;      // "Ambrel更新"
    std::string messageText;      // "更新 <version> 已准备好" / "正在下载更新 <version>"
    std::string informativeText;  // the explanation, then the cleaned notes after an empty line
    std::string symbolName;       // "arrow.up.circle.fill"
    std::string symbolDescription;  // "应用更新"
    std::string installTitle;     // "重启并安装"
    bool installEnabled = false;  // only when ready
    std::string laterTitle;       // "稍后" when ready, "后台继续" otherwise

    static AmbrelUpdatePromptContent make(const std::string& version, const std::optional<std::string>& notes,
                                          bool ready);
    friend bool operator==(const AmbrelUpdatePromptContent&, const AmbrelUpdatePromptContent&) = default;
};

// Release notes (HTML or plain text) as plain text: list ends become line
// breaks, tags go, the five common entities are decoded ("&amp;" last, so
// text escaped twice keeps one level), white space is trimmed and at most
// 2,000 characters are kept.
std::string cleanedUpdateNotes(const std::optional<std::string>& notes);

// The drawn window. `present` replaces whatever it showed; its buttons and
// its close button call the actions it was created with.
class AmbrelUpdatePromptWindow {
public:
    struct Actions {
        std::function<void()> installNow;
        std::function<void()> later;
    };
    virtual ~AmbrelUpdatePromptWindow() = default;
    // With focus the window is activated and brought to the front; without,
    // it is brought to the front without taking the keyboard focus.
    virtual void present(const AmbrelUpdatePromptContent& content, bool focus) = 0;
    // Orders the window out.
    virtual void dismiss() = 0;
};

class AmbrelUpdatePrompt {
public:
    using WindowFactory =
        std::function<std::unique_ptr<AmbrelUpdatePromptWindow>(AmbrelUpdatePromptWindow::Actions actions)>;

    // `confirm` and `postpone` are the driver's; `makeWindow` may be empty
    // (nothing is drawn, the prompt's state still changes).
    AmbrelUpdatePrompt(WindowFactory makeWindow, std::function<void()> confirm, std::function<void()> postpone);
    ~AmbrelUpdatePrompt();
    AmbrelUpdatePrompt(const AmbrelUpdatePrompt&) = delete;
    AmbrelUpdatePrompt& operator=(const AmbrelUpdatePrompt&) = delete;

    // Hides what is shown, then shows the prompt for `version`.
    void show(const std::string& version, const std::optional<std::string>& notes, bool ready, bool focus);
    // Orders the window out and forgets what it showed.
    void hide();
    // The prompt shown now, if any.
    const std::optional<AmbrelUpdatePromptContent>& shown() const { return shown_; }

    // The buttons. "重启并安装" asks the driver to confirm. "稍后" / "后台继续"
    // (and closing the window) hide the prompt; when the update was ready
    // the driver postpones it, while downloading nothing else happens.
    void installNow();
    void later();

private:
    WindowFactory makeWindow_;
    std::function<void()> confirm_;
    std::function<void()> postpone_;
    std::unique_ptr<AmbrelUpdatePromptWindow> window_;
    std::optional<AmbrelUpdatePromptContent> shown_;
};

}  // namespace quenby::app
