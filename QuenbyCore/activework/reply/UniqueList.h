#pragma once

// A list without repeats, in order of first appearance, with a set beside it
// so that adding and looking up stay logarithmic however long it grows.

#include <set>
#include <utility>
#include <vector>

namespace quenby {

template <class T>
class UniqueList {
public:
    UniqueList() = default;
    explicit UniqueList(const std::vector<T>& values) {
        for (const T& value : values) add(value);
    }

    // Appends `value` unless it is there already; whether it was appended.
    bool add(const T& value) {
        if (!set_.insert(value).second) return false;
        values_.push_back(value);
        return true;
    }
    bool contains(const T& value) const { return set_.contains(value); }
    const std::vector<T>& values() const { return values_; }
    const std::set<T>& set() const { return set_; }
    // The list, moved out; the object is left empty of it.
    std::vector<T> take() { return std::move(values_); }

private:
    std::vector<T> values_;
    std::set<T> set_;
};

}  // namespace quenby
