#pragma once

// How tall the suggestion card is at the panel's fixed width of 540 points,
// measured on a copy of the card built for measuring (the content phase,
// without its surface, not hovered), so the panel can be sized before the
// card shows. The last measurement is kept by the card's content. Main
// thread only.

#include <QSize>

#include <optional>
#include <string>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class SingleReminderSizeResolver {
public:
    static constexpr int width = 540;

    explicit SingleReminderSizeResolver(quenby::Scheduler& main) : main_(main) {}

    // The panel content size for the suggestion surface: 540 wide and a whole
    // number of points high (the card with the 8-point inset above and
    // below); (540, 540) without a suggestion or when measuring fails.
    QSize size(const AmbrelPanelState& state, AmbrelPanelActions& actions);
    int measurements() const { return measurements_; }

private:
    struct ContentKey {
        quenby::AmbrelSuggestion suggestion;
        std::optional<quenby::ActiveWorkItem> relatedItem;
        int navigationPosition = 0;
        int navigationTotal = 0;
        std::optional<std::string> error;
        friend bool operator==(const ContentKey&, const ContentKey&) = default;
    };

    quenby::Scheduler& main_;
    std::optional<ContentKey> cachedKey_;
    std::optional<QSize> cachedSize_;
    int measurements_ = 0;
};

}  // namespace ambrel
