#pragma once

// The last value decoded from a file's text, kept with that text: a read that
// finds the very same text again gets a copy of the value instead of parsing it
// anew. It is keyed by the whole text, not by file times or inode, so it cannot
// go stale: any writer's change, even within one clock tick, is another text.
// Worth it for files that are read far more often than written and whose
// parse costs much more than a comparison of their bytes.
//
// Thread-safe. A decoder that throws leaves the cache as it was.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace quenby {

template <typename T>
class DecodedTextCache {
public:
    using Decoder = T (*)(std::string_view);

    explicit DecodedTextCache(Decoder decoder) : decoder_(decoder) {}

    DecodedTextCache(const DecodedTextCache&) = delete;
    DecodedTextCache& operator=(const DecodedTextCache&) = delete;

    // decoder(text), or the value kept for an equal text.
    T decode(std::string text) const { return *shared(std::move(text)); }

    // The same without a copy of the value; it stays valid while held.
    std::shared_ptr<const T> shared(std::string text) const {
        std::shared_ptr<const Entry> kept;
        {
            std::lock_guard lock(mutex_);
            kept = entry_;
        }
        if (!kept || kept->text != text) {
            T value = decoder_(text);
            kept = std::make_shared<const Entry>(Entry{std::move(text), std::move(value)});
            std::lock_guard lock(mutex_);
            entry_ = kept;
        }
        return std::shared_ptr<const T>(kept, &kept->value);
    }

    // Keeps `value` as the decoding of `text`, for a writer that has just
    // encoded it: only for types whose every field reads back as it was
    // written (dates in whole seconds, no values the encoding rounds).
    void keep(std::string text, T value) const {
        auto fresh = std::make_shared<const Entry>(Entry{std::move(text), std::move(value)});
        std::lock_guard lock(mutex_);
        entry_ = std::move(fresh);
    }

private:
    struct Entry {
        std::string text;
        T value;
    };

    const Decoder decoder_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Entry> entry_;
};

}  // namespace quenby
