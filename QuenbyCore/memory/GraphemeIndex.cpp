#include "QuenbyCore/memory/GraphemeIndex.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>


namespace quenby {

namespace {

// ASCII text is one character per byte, except "\r\n", which is one cluster.
bool isSimpleASCII(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) return false;
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') return false;
    }
    return true;
}

std::unique_ptr<icu::BreakIterator> makeCharacterIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    return it;
}

}  // namespace

GraphemeIndex::GraphemeIndex(std::string_view text) : text_(text), ascii_(isSimpleASCII(text)) {
    if (ascii_) return;
    bounds_.push_back(0);
    if (text.empty()) return;
    // One iterator per thread: creating one costs far more than a short text.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = makeCharacterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = iterator ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
    if (!iterator || U_FAILURE(status) || !ut) {
        if (ut) utext_close(ut);
        // Code points as a last resort.
        for (size_t i = 1; i <= text.size(); ++i)
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds_.push_back(i);
        return;
    }
    iterator->setText(ut, status);
    for (int32_t p = iterator->next(); p != icu::BreakIterator::DONE; p = iterator->next())
        bounds_.push_back(static_cast<size_t>(p));
    // Detach the iterator from the text before the text is released.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
}

std::string_view GraphemeIndex::prefix(size_t n) const {
    if (n >= count()) return text_;
    return text_.substr(0, offset(n));
}

std::string_view GraphemeIndex::suffix(size_t n) const {
    const size_t c = count();
    if (n >= c) return text_;
    return text_.substr(offset(c - n));
}

size_t GraphemeIndex::countOf(std::string_view text) {
    if (isSimpleASCII(text)) return text.size();
    return GraphemeIndex(text).count();
}

std::string GraphemeIndex::prefixOf(std::string_view text, size_t n) {
    if (isSimpleASCII(text)) return std::string(text.substr(0, std::min(n, text.size())));
    return std::string(GraphemeIndex(text).prefix(n));
}

}  // namespace quenby
