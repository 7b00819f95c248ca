#pragma once

// Grapheme-cluster boundaries of one UTF-8 text, computed once, so that the
// evidence builders can measure and cut long texts repeatedly without
// re-running the break iterator each time. Pure ASCII text without "\r\n"
// takes a fast path (every byte is one character). Not thread-safe to share
// while being built; a built index is read-only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenby {

class GraphemeIndex {
public:
    // Indexes `text`, which must outlive the index.
    explicit GraphemeIndex(std::string_view text);

    // Number of user-perceived characters.
    size_t count() const { return ascii_ ? text_.size() : bounds_.size() - 1; }
    // The first `n` characters (the whole text when n >= count()).
    std::string_view prefix(size_t n) const;
    // The last `n` characters (the whole text when n >= count()).
    std::string_view suffix(size_t n) const;

    // Character count of a text, with the ASCII fast path.
    static size_t countOf(std::string_view text);
    // The characters of valid text whose code points all stand alone (one
    // character each, "\r\n" one); nullopt for any other text.
    static std::optional<size_t> standaloneCountOf(std::string_view text);
    // The first `n` characters of a text, with the ASCII fast path.
    static std::string prefixOf(std::string_view text, size_t n);

private:
    size_t offset(size_t n) const { return ascii_ ? n : bounds_[n]; }

    std::string_view text_;
    bool ascii_ = false;
    std::vector<size_t> bounds_;
};

}  // namespace quenby
