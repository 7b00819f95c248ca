#include "AmbrelKit/panel/ReturnBriefingLayout.h"

#include <algorithm>
#include <cmath>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace ambrel {

using quenby::ActiveWorkItemDispositionKind;
using quenby::ActiveWorkItemStatus;
using quenby::AmbrelSuggestionKind;

namespace {

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isTrimmedAfterMilestone(char32_t c) {
    return quenby::text::isWhitespaceOrNewline(c) || c == U'：' || c == U':';
}

}  // namespace

double ReturnBriefingLayoutMetrics::overviewHeight(int cardCount) {
    const int rows = std::clamp(cardCount, 0, 5);
    double height = overviewChromeHeight;
    if (rows >= 1) height += overviewRowHeight * rows + overviewRowSpacing * (rows - 1);
    return std::clamp(height, 250.0, 520.0);
}

double ReturnBriefingLayoutMetrics::neighborAllowance(int index, int count) {
    const int rows = (index > 0 ? 1 : 0) + (index + 1 < count ? 1 : 0);
    return (neighborRowHeight + overviewRowSpacing) * rows;
}

std::string returnBriefingActionText(std::string_view message, const std::optional<quenby::ActiveWorkItem>& item) {
    std::u32string text;
    std::u32string piece;
    auto flush = [&] {
        const std::string line = quenby::text::trimmed(quenby::text::toUTF8(piece));
        piece.clear();
        if (line.empty()) return;
        if (!text.empty()) text += U' ';
        text += quenby::text::toUTF32(line);
    };
    for (char32_t c : quenby::text::toUTF32(message)) {
        if (isLineBreak(c))
            flush();
        else
            piece += c;
    }
    flush();

    if (text.starts_with(U"建议")) text.erase(0, 2);

    if (item) {
        const std::u32string milestone = quenby::text::toUTF32(quenby::text::trimmed(item->currentMilestone));
        if (!milestone.empty() && text.ends_with(milestone)) {
            text.erase(text.size() - milestone.size());
            size_t b = 0, e = text.size();
            while (b < e && isTrimmedAfterMilestone(text[b])) ++b;
            while (e > b && isTrimmedAfterMilestone(text[e - 1])) --e;
            text = text.substr(b, e - b);
        }
    }

    if (!text.empty()) {
        const char32_t last = text.back();
        if (last != U'。' && last != U'！' && last != U'？' && last != U'!' && last != U'?') text += U'。';
    }
    return "接下来，" + quenby::text::toUTF8(text);
}

std::string ReturnBriefingTexts::headerTitle(const std::vector<quenby::AmbrelSuggestion>& cards) {
    if (cards.empty()) return "欢迎回来";
    switch (cards.front().kind) {
    case AmbrelSuggestionKind::workdayStart:
        return "今天从这些事情开始";
    case AmbrelSuggestionKind::longResume:
        return "欢迎回来";
    default:
        return "继续刚才的工作";
    }
}

std::string ReturnBriefingTexts::summary(int n, int h) {
    if (h <= 0) return "有 " + std::to_string(n) + " 件工作值得继续关注";
    if (h >= n) return "本轮 " + std::to_string(h) + " 件工作已全部处理";
    return "还有 " + std::to_string(n - h) + " 件待关注 · " + std::to_string(h) + " 件已处理";
}

std::string ReturnBriefingTexts::overviewHeading(int n, int h) {
    if (h <= 0) return "接下来可以关注";
    if (h >= n) return "本轮事项已全部处理";
    return "本轮工作梳理";
}

std::string ReturnBriefingTexts::position(int position, int total) {
    return std::to_string(position) + "/" + std::to_string(total);
}

std::string ReturnBriefingTexts::neighborLead(bool top) { return top ? "上一项" : "下一项"; }

std::string ReturnBriefingTexts::neighborAccessibleName(bool top, std::string_view title) {
    return std::string(top ? "上一个" : "下一个") + "事项，" + std::string(title);
}

std::optional<std::string> ReturnBriefingTexts::statusChip(std::optional<ActiveWorkItemStatus> status) {
    if (!status) return std::nullopt;
    switch (*status) {
    case ActiveWorkItemStatus::waiting:
        return "等待外部";
    case ActiveWorkItemStatus::atRisk:
        return "有风险";
    case ActiveWorkItemStatus::shelved:
        return "已搁置";
    case ActiveWorkItemStatus::progressing:
    case ActiveWorkItemStatus::toResume:
    case ActiveWorkItemStatus::paused:
        return "推进中";
    }
    return std::nullopt;
}

std::optional<ReturnBriefingIcon> returnBriefingIcon(std::optional<ActiveWorkItemStatus> status,
                                                     std::optional<ActiveWorkItemDispositionKind> receipt,
                                                     bool neighborRow) {
    if (receipt) {
        return ReturnBriefingIcon{
            *receipt == ActiveWorkItemDispositionKind::completed ? "checkmark.circle.fill" : "text.badge.minus",
            ReturnBriefingTone::receipt};
    }
    if (!status) {
        if (neighborRow) return ReturnBriefingIcon{"circle.fill", ReturnBriefingTone::secondary};
        return std::nullopt;
    }
    switch (*status) {
    case ActiveWorkItemStatus::progressing:
        return ReturnBriefingIcon{"arrow.up.right.circle", ReturnBriefingTone::accent};
    case ActiveWorkItemStatus::waiting:
        return ReturnBriefingIcon{"hourglass", ReturnBriefingTone::violet};
    case ActiveWorkItemStatus::atRisk:
        return ReturnBriefingIcon{"exclamationmark.triangle.fill", ReturnBriefingTone::risk};
    case ActiveWorkItemStatus::toResume:
    case ActiveWorkItemStatus::paused:
        return ReturnBriefingIcon{"arrow.up.right.circle", ReturnBriefingTone::waiting};
    case ActiveWorkItemStatus::shelved:
        return ReturnBriefingIcon{"tray", ReturnBriefingTone::waiting};
    }
    return std::nullopt;
}

double returnBriefingRetreatOffset(int index, std::optional<int> selectedIndex) {
    if (!selectedIndex || index == *selectedIndex) return 0;
    const int distance = std::abs(index - *selectedIndex);
    const double magnitude = 4 * distance > 16 ? 34 : 4 * distance + 18;
    return index < *selectedIndex ? -magnitude : magnitude;
}

QRectF ReturnBriefingZoom::source(const std::optional<QRectF>& rowFrame, int index, double canvasWidth) {
    if (rowFrame) return *rowFrame;
    return QRectF(0, rowPitch * std::max(index, 0) + firstRowTop, canvasWidth,
                  ReturnBriefingLayoutMetrics::overviewRowHeight);
}

ReturnBriefingZoom::Frame ReturnBriefingZoom::frame(const QRectF& source, const QSizeF& target, double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    auto mix = [p](double from, double to) { return from + p * (to - from); };
    const double width = mix(source.width(), target.width());
    const double height = mix(source.height(), target.height());
    const double centreX = mix(source.center().x(), target.width() / 2);
    const double centreY = mix(source.center().y(), target.height() / 2);
    const double t = std::clamp((p - 0.34) / 0.38, 0.0, 1.0);
    const double s = t * t * (3 - 2 * t);
    return Frame{QRectF(centreX - width / 2, centreY - height / 2, width, height),
                 11 + 4 * p,
                 s,
                 0.985 + 0.015 * s,
                 0.08 * p,
                 16 * p,
                 7 * p};
}

int ReturnBriefingScrollAccumulator::handle(const Event& event, double now) {
    const bool quietWheel = event.phaseEmpty && event.momentumEmpty &&
                            (!lastEventAt_ || now - *lastEventAt_ >= burstQuiet);
    if ((event.phaseBegan && event.momentumEmpty) || quietWheel) unlock();
    lastEventAt_ = now;

    const double delta = event.precise ? event.deltaY : event.deltaY * wheelScale;
    if (std::abs(delta) <= minimumDelta || locked_) return 0;
    if (accumulated_ != 0 && (accumulated_ < 0) != (delta < 0)) accumulated_ = 0;
    accumulated_ += delta;
    if (std::abs(accumulated_) < (event.precise ? preciseThreshold : wheelThreshold)) return 0;
    const int step = accumulated_ < 0 ? 1 : -1;
    locked_ = true;
    accumulated_ = 0;
    return step;
}

void ReturnBriefingScrollAccumulator::unlock() {
    locked_ = false;
    accumulated_ = 0;
}

}  // namespace ambrel
