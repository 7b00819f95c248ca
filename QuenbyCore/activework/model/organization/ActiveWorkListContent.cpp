#include "QuenbyCore/activework/model/organization/ActiveWorkListContent.h"

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

std::string collapsedWhitespace(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char32_t c : text::toUTF32(text)) {
        if (text::isWhitespaceOrNewline(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        text::appendUTF8(out, c);
    }
    return out;
}

namespace {

std::optional<std::string> collapsedOrAbsent(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    auto collapsed = collapsedWhitespace(*text);
    if (collapsed.empty()) return std::nullopt;
    return collapsed;
}

std::optional<std::string> textMember(const Json& j, std::string_view key) {
    const Json* value = json::member(j, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

ActiveWorkListContent ActiveWorkListContent::make(std::string_view progress, std::optional<std::string_view> focusKind,
                                                  std::optional<std::string_view> focus) {
    return ActiveWorkListContent{collapsedWhitespace(progress), collapsedOrAbsent(focusKind), collapsedOrAbsent(focus),
                                 std::nullopt, std::nullopt};
}

std::optional<ActiveWorkListContent> ActiveWorkListContent::bound(const std::string& milestone,
                                                                  const std::optional<std::string>& blocker) const {
    if (progress.empty()) return std::nullopt;
    if (focus) {
        if (focus->empty() || !focusKind || !ActiveWorkListFocusKindFromRaw(*focusKind)) return std::nullopt;
    } else {
        if (focusKind) return std::nullopt;
        // An unresolved blocker must be carried in the focus.
        if (blocker && !collapsedWhitespace(*blocker).empty()) return std::nullopt;
    }
    ActiveWorkListContent copy = *this;
    copy.sourceMilestone = milestone;
    copy.sourceBlocker = blocker;
    return copy;
}

std::optional<ActiveWorkListContent> ActiveWorkListContent::matching(const std::string& milestone,
                                                                     const std::optional<std::string>& blocker) const {
    if (!sourceMilestone || *sourceMilestone != milestone || sourceBlocker != blocker) return std::nullopt;
    return bound(milestone, blocker);
}

std::optional<ActiveWorkListFocusKind> ActiveWorkListContent::role() const {
    if (!focusKind) return std::nullopt;
    return ActiveWorkListFocusKindFromRaw(*focusKind);
}

void to_json(Json& j, const ActiveWorkListContent& v) {
    j = Json::object();
    json::put(j, "progress", v.progress);
    json::putOptional(j, "focus_kind", v.focusKind);
    json::putOptional(j, "focus", v.focus);
    json::putOptional(j, "sourceMilestone", v.sourceMilestone);
    json::putOptional(j, "sourceBlocker", v.sourceBlocker);
}

void from_json(const Json& j, ActiveWorkListContent& v) {
    if (!j.is_object()) {
        v = ActiveWorkListContent::make("", std::nullopt, std::nullopt);
        return;
    }
    const auto kind = textMember(j, "focus_kind");
    const auto focus = textMember(j, "focus");
    v = ActiveWorkListContent::make(textMember(j, "progress").value_or(""),
                                    kind ? std::optional<std::string_view>(*kind) : std::nullopt,
                                    focus ? std::optional<std::string_view>(*focus) : std::nullopt);
    v.sourceMilestone = textMember(j, "sourceMilestone");
    v.sourceBlocker = textMember(j, "sourceBlocker");
}

}  // namespace quenby
