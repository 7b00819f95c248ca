#include "QuenbyCore/memory/store/WorkActivitySelection.h"

namespace quenby {

void from_json(const Json& j, WorkActivitySelection& v) {
    v.values.clear();
    if (!j.is_object()) return;
    std::map<std::string, std::vector<std::string>> values;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it->is_array()) return;
        std::vector<std::string> ids;
        for (const auto& e : *it) {
            if (!e.is_string()) return;
            ids.push_back(e.get<std::string>());
        }
        values.emplace(it.key(), std::move(ids));
    }
    v.values = std::move(values);
}

}  // namespace quenby
