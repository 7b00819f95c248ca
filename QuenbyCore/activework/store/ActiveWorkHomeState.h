#pragma once

// What the home page reads in one go: the snapshot, the presentation state,
// the work history as adjusted for display (never written back) and a short
// note when the history cannot be trusted. Plain value.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"

namespace quenby {

struct ActiveWorkHomeState {
    static constexpr const char* unreadableHistoryIssue = "事项回顾记录暂时无法读取，当前事项仍可查看。";
    static constexpr const char* incompleteHistoryIssue = "部分事项变化未完整留存，相关日期暂不做对比。";

    std::optional<ActiveWorkSnapshot> snapshot;
    AmbrelPresentationState presentation;
    std::optional<ActiveWorkHistory> history;  // absent when missing or unreadable
    std::optional<std::string> historyIssue;

    // The user's current items in history form; with a history, each carries
    // its history id. Ascending by id.
    std::vector<ActiveWorkHistory::Item> currentItems() const;

    friend bool operator==(const ActiveWorkHomeState&, const ActiveWorkHomeState&) = default;
};

}  // namespace quenby
