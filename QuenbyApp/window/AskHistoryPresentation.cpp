#include "QuenbyApp/window/AskHistoryPresentation.h"

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

std::optional<std::string> askHistorySubmission(const std::string& question) {
    std::string asked = text::trimmed(question);
    if (asked.empty()) return std::nullopt;
    return asked;
}

AskHistoryContent askHistoryContent(const std::string& question, bool isAgentWorking,
                                    const std::optional<HistoryAnswer>& answer) {
    AskHistoryContent out;
    out.askEnabled = askHistorySubmission(question).has_value() && !isAgentWorking;
    out.showsSpinner = isAgentWorking;
    if (answer) {
        out.showsAnswer = true;
        out.answerQuestion = answer->question;
        out.answerText = answer->markdown;
        if (!answer->citationPaths.empty())
            out.citationLine = "已引用 " + std::to_string(answer->citationPaths.size()) + " 个本地资源";
    }
    return out;
}

}  // namespace quenby::app
