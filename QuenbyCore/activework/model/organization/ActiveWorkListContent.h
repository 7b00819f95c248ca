#pragma once

// The short list rendering of a work item: one progress sentence and at most
// one current focus with its kind, bound to the milestone and blocker it
// renders. Plain value.

#include <optional>
#include <string>
#include <string_view>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class ActiveWorkListFocusKind { verification, confirmation, waiting, blocker, remaining };
QUENBY_JSON_ENUM(ActiveWorkListFocusKind, {{ActiveWorkListFocusKind::verification, "verification"},
                                           {ActiveWorkListFocusKind::confirmation, "confirmation"},
                                           {ActiveWorkListFocusKind::waiting, "waiting"},
                                           {ActiveWorkListFocusKind::blocker, "blocker"},
                                           {ActiveWorkListFocusKind::remaining, "remaining"}})

struct ActiveWorkListContent {
    std::string progress;
    std::optional<std::string> focusKind;  // as received
    std::optional<std::string> focus;
    std::optional<std::string> sourceMilestone;
    std::optional<std::string> sourceBlocker;

    // From raw texts: each collapsed (white-space runs to one space, ends
    // trimmed); an empty focus kind or focus becomes absent.
    static ActiveWorkListContent make(std::string_view progress, std::optional<std::string_view> focusKind,
                                      std::optional<std::string_view> focus);

    // A copy recording the milestone and blocker it renders (exactly as given),
    // or nullopt when it does not fit them: empty progress, a focus without a
    // valid kind, a kind without a focus, or a non-blank blocker without a focus.
    std::optional<ActiveWorkListContent> bound(const std::string& milestone,
                                               const std::optional<std::string>& blocker) const;
    // bound(milestone, blocker) while this content was bound to exactly these.
    std::optional<ActiveWorkListContent> matching(const std::string& milestone,
                                                  const std::optional<std::string>& blocker) const;
    // The focus kind when it is exactly one of the raw values.
    std::optional<ActiveWorkListFocusKind> role() const;

    friend bool operator==(const ActiveWorkListContent&, const ActiveWorkListContent&) = default;
};

// Encoding writes "progress" always and the others when present. Decoding is
// lenient and never fails: a non-object is an empty content; each key missing,
// null or not text counts as absent; the reply's three keys are collapsed,
// "sourceMilestone" and "sourceBlocker" kept as written.
void to_json(Json& j, const ActiveWorkListContent& v);
void from_json(const Json& j, ActiveWorkListContent& v);

// White-space runs (Unicode White_Space) become one space; both ends trimmed.
std::string collapsedWhitespace(std::string_view text);

}  // namespace quenby
