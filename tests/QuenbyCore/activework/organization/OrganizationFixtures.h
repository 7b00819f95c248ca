#pragma once

// Builders for the organisation and goal policy tests: memories whose lines
// are quotable paragraphs, the prompt element each was sent in, and goals.

#include <string>
#include <vector>

#include "QuenbyCore/activework/policies/PolicyFixtures.h"

namespace quenby::testing {

inline const std::string kPause = "用户明确表示导出功能先暂停，下周再继续处理";
inline const std::string kResume = "用户说现在重新开始处理导出功能的剩余部分";
inline const std::string kStep = "导出功能的文档是整个发布交付的一部分内容";

// The prompt element of each memory, holding its text.
inline std::string promptWith(const std::vector<MemoryResource>& memories) {
    std::string prompt = "<memories>\n";
    for (const MemoryResource& m : memories) {
        prompt += "<memory id=\"" + m.id().string() + "\">\n" + m.markdown() + "\n</memory>\n";
    }
    return prompt + "</memories>";
}

inline ActiveWorkDecisionProof proofOf(const MemoryResource& m, const std::string& paragraph) {
    return ActiveWorkDecisionProof{m.id(), paragraph, m.windowStartedAt(), m.windowEndedAt()};
}

inline ActiveWorkGoal goalFor(std::string object, std::vector<ActiveWorkDecisionProof> sources = {},
                              std::vector<std::string> criteria = {"导出文件可以打开", "文档已经更新"}) {
    ActiveWorkGoal g;
    g.definition.object = std::move(object);
    g.definition.outcome = "交付导出功能";
    g.definition.completionCriteria = std::move(criteria);
    g.definition.kind = ActiveWorkGoalKind::delivery;
    g.definition.sources = std::move(sources);
    g.definition.basis = ActiveWorkGoalBasis::userRequest;
    g.changeReason = "用户要求";
    return g;
}

inline ActiveWorkAttention attentionOf(bool shelved, ActiveWorkAttentionOrigin origin, int64_t decided,
                                       std::optional<std::string> resumeWhen = std::nullopt) {
    return ActiveWorkAttention{shelved, origin, "决定", at(decided), std::move(resumeWhen), std::nullopt};
}

inline ActiveWorkGrouping groupedUnder(std::optional<std::string> parent, int64_t decided = 100, bool user = false,
                                       std::optional<ActiveWorkGoalBinding> binding = std::nullopt) {
    return ActiveWorkGrouping{std::move(parent), ActiveWorkGroupingKind::step, "归组", at(decided), user, std::nullopt,
                              std::move(binding)};
}

}  // namespace quenby::testing
