#pragma once

// The ask-your-history sheet as plain data: whether "询问" may be pressed,
// the spinner, and the answer area (the empty state, or the asked question,
// the answer as plain text and the count of cited local resources).

#include <optional>
#include <string>

#include "QuenbyCore/memory/questions/HistoryAnswer.h"

namespace quenby::app {

struct AskHistoryContent {
    bool askEnabled = false;
    bool showsSpinner = false;
    bool showsAnswer = false;
    std::string answerQuestion;
    std::string answerText;  // exactly as received: Markdown is not rendered
    // "已引用 <n> 个本地资源"; none without citations.
    std::optional<std::string> citationLine;

    friend bool operator==(const AskHistoryContent&, const AskHistoryContent&) = default;
};

// `question` is the field's text as typed.
AskHistoryContent askHistoryContent(const std::string& question, bool isAgentWorking,
                                    const std::optional<HistoryAnswer>& answer);
// What a submission sends: the trimmed question, or none when it is blank.
std::optional<std::string> askHistorySubmission(const std::string& question);

namespace AskHistoryText {
inline constexpr const char* kTitle = "问问记忆";
inline constexpr const char* kDone = "完成";
inline constexpr const char* kPrompt = "问问之前做过什么、某项决定、文档或人物…";
inline constexpr const char* kAsk = "询问";
inline constexpr const char* kEmptyTitle = "问问你的工作记忆";
inline constexpr const char* kEmptySymbol = "bubble.left.and.text.bubble.right";
inline constexpr const char* kEmptyDescription = "回答会按需检索概览记忆、详细记忆和本地原始活动。";
}  // namespace AskHistoryText

}  // namespace quenby::app
