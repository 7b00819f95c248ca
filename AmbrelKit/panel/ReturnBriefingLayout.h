#pragma once

// The return briefing's fixed sizes, texts, row retreat, zoom geometry and
// scroll stepping, as plain values and functions: the briefing's widgets
// and the panel window both read them, and the tests check them without a
// display.

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"

namespace ambrel {

struct ReturnBriefingLayoutMetrics {
    static constexpr double overviewWidth = 480;
    static constexpr double detailWidth = 600;
    // Every card is measured at this width.
    static constexpr double detailCardWidth = detailWidth - 76;
    static constexpr double overviewRowHeight = 44;
    static constexpr double overviewRowSpacing = 8;
    static constexpr double overviewChromeHeight = 142;
    static constexpr double neighborRowHeight = 38;
    static constexpr double measuredDetailChromeHeight = 139;
    static constexpr double estimatedDetailChromeHeight = 143;
    static constexpr double minimumDetailHeight = 430;
    static constexpr double maximumDetailHeight = 920;

    // The panel's height while the overview shows `cardCount` rows (at most five count).
    static double overviewHeight(int cardCount);
    // What the carousel adds to card `index` of `count` for its neighbour rows.
    static double neighborAllowance(int index, int count);
};

// The card's message as one action sentence after "接下来，"; a trailing
// milestone of `item` is left out, since the card shows it above.
std::string returnBriefingActionText(std::string_view text, const std::optional<quenby::ActiveWorkItem>& item);

struct ReturnBriefingTexts {
    static constexpr const char* collapseHelp = "稍后再看";
    static constexpr const char* collapseLabel = "收起工作梳理";
    static constexpr const char* positionHelp = "上下滚动切换事项";
    static constexpr const char* carouselLabel = "上下滚动切换工作事项";
    static constexpr const char* previousRecordCaption = "此前记录";
    static constexpr const char* contextCaption = "回到现场";

    static std::string headerTitle(const std::vector<quenby::AmbrelSuggestion>& cards);
    // n cards of which h carry a committed answer.
    static std::string summary(int cardCount, int handledCount);
    static std::string overviewHeading(int cardCount, int handledCount);
    // "3/5".
    static std::string position(int position, int total);
    // A neighbour row's lead ("上一项" / "下一项") and accessible name.
    static std::string neighborLead(bool top);
    static std::string neighborAccessibleName(bool top, std::string_view title);
    // The status chip; none for no status.
    static std::optional<std::string> statusChip(std::optional<quenby::ActiveWorkItemStatus> status);
};

// Which palette colour a row or card icon takes.
enum class ReturnBriefingTone { accent, violet, risk, waiting, receipt, secondary };

struct ReturnBriefingIcon {
    std::string symbol;
    ReturnBriefingTone tone = ReturnBriefingTone::accent;
    friend bool operator==(const ReturnBriefingIcon&, const ReturnBriefingIcon&) = default;
};

// A committed answer wins over the status; with neither, a neighbour row
// shows a dot and the other places show no icon.
std::optional<ReturnBriefingIcon> returnBriefingIcon(std::optional<quenby::ActiveWorkItemStatus> status,
                                                     std::optional<quenby::ActiveWorkItemDispositionKind> receipt,
                                                     bool neighborRow);

// How far overview row `index` moves aside while card `selectedIndex` is
// open (negative: up); 0 with none open.
double returnBriefingRetreatOffset(int index, std::optional<int> selectedIndex);

// The zoom between an overview row and the open carousel.
struct ReturnBriefingZoom {
    struct Frame {
        QRectF ghost;        // the growing card, in canvas coordinates
        double cornerRadius;
        double contentOpacity;
        double contentScale;  // about the content's centre
        double shadowOpacity;
        double shadowRadius;
        double shadowOffsetY;
    };
    static constexpr double rowPitch = 52;
    static constexpr double firstRowTop = 30;

    // The row's published frame, else where row `index` would sit.
    static QRectF source(const std::optional<QRectF>& rowFrame, int index, double canvasWidth);
    static Frame frame(const QRectF& source, const QSizeF& target, double progress);
};

// Turns scrolling over the carousel into single steps: one step per burst,
// once the burst's distance reaches the threshold; a burst ends when a new
// gesture begins, after a quiet pause of a phase-less wheel, or on the
// unlock that the caller runs `burstQuiet` seconds after the last event.
class ReturnBriefingScrollAccumulator {
public:
    static constexpr double burstQuiet = 0.09;
    static constexpr double wheelScale = 18;
    static constexpr double preciseThreshold = 32;
    static constexpr double wheelThreshold = 18;
    static constexpr double minimumDelta = 0.1;

    struct Event {
        double deltaY = 0;  // positive: content towards the bottom (scrolling up)
        bool precise = false;
        bool phaseBegan = false;
        bool phaseEmpty = true;
        bool momentumEmpty = true;
    };

    // +1 for the next card, -1 for the previous one, 0 for no step.
    int handle(const Event& event, double now);
    void unlock();

    double accumulatedDelta() const { return accumulated_; }
    bool isLocked() const { return locked_; }
    std::optional<double> lastEventAt() const { return lastEventAt_; }

private:
    double accumulated_ = 0;
    bool locked_ = false;
    std::optional<double> lastEventAt_;
};

}  // namespace ambrel
