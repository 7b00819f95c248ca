#pragma once

// Reading and putting back one entry of the presentation state's per-item
// maps, where an absent value means the item has no entry.

#include <map>
#include <optional>
#include <string>

namespace ambrel {

template <class Value>
std::optional<Value> presentationEntry(const std::map<std::string, Value>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

template <class Value>
void putPresentationEntry(std::map<std::string, Value>& map, const std::string& key,
                          const std::optional<Value>& value) {
    if (value) {
        map[key] = *value;
    } else {
        map.erase(key);
    }
}

}  // namespace ambrel
