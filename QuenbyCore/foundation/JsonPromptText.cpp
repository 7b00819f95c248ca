#include "QuenbyCore/foundation/JsonPromptText.h"

namespace quenby {

std::string escapingAngleBrackets(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace quenby
