#pragma once

// Shortens an ACTIVITY text (one JSON record per line) in which the same long
// text recurs: the first occurrence stays literal and its record is labelled
// ("_record": "e3"); later occurrences become {"_text_ref":"e3.editor_value"}.
// Used only when it makes the prompt shorter, explanation included, and
// decodes back to exactly the given lines. Pure functions; thread-safe.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"

namespace quenby {

class MemoryActivityTextSharing {
public:
    // A failure to decode shared text. Parser failures are quenby::DecodingError.
    class DecodingError : public std::runtime_error {
    public:
        enum class Reason { malformedRecord, invalidLabel, invalidReference };
        explicit DecodingError(Reason reason);
        Reason reason() const { return reason_; }

    private:
        Reason reason_;
    };

    struct Representation {
        std::string activity;  // the text between the ACTIVITY markers
        int64_t sharedStringCount = 0;
        int64_t referenceCount = 0;

        // An unchanged text with both counts 0.
        static Representation literal(std::string text) { return {std::move(text), 0, 0}; }
        // The format explanation and two line breaks when references were made, else "".
        std::string formatPrefix() const;

        friend bool operator==(const Representation&, const Representation&) = default;
    };

    // Minimum length, in Unicode scalars, of a value worth sharing.
    static constexpr size_t minimumSharedScalars = 80;

    // The explanation placed before the ACTIVITY block (621 ASCII characters).
    static const std::string& formatExplanation();
    // "accessibility", "editor_value", "selected_text", "typed_text".
    static const std::vector<std::string>& bodyFields();

    // The shared form of an ACTIVITY text, or the text unchanged with counts 0.
    // Never fails.
    static Representation encode(std::string_view activity);
    // The same for an activity whose lines the caller has read already:
    // `records` are its non-empty lines as parsed, one for one.
    static Representation encode(std::string_view activity, const std::vector<EvidenceFields>& records);

    // Plain records with every reference resolved and "_record" removed.
    // Throws DecodingError, or quenby::DecodingError for a line that is not a
    // JSON object or array.
    static std::vector<EvidenceFields> decode(std::string_view text);

    // Compact JSON of an object or a bare string, keys ascending; "/" as "\/"
    // when escapeSlashes.
    static std::string json(const Json& value, bool escapeSlashes);
};

}  // namespace quenby
