// The format reminder appended to a memory prompt for its one retry.

#include "QuenbyCore/memory/prompts/MemoryStructuredReply.h"

namespace quenby {

const std::string& MemoryStructuredReply::formatRetryReminder() {
    static const std::string text = R"QBT(

FORMAT_RETRY:
Your previous answer could not be decoded. Return exactly one complete JSON object with
non-empty title, description, and body fields, plus an applications array and a suggestion
field (null is allowed). Escape every quote, backslash, newline, and control character inside
JSON strings. Do not use Markdown fences or add explanatory text outside the JSON object.)QBT";
    return text;
}

}  // namespace quenby
