#pragma once

// The context-packed form of evidence records: a place (application, bundle,
// window, address, target, role) that several records share is written once
// as a definition line ("context_definition": "c1") and the records point to
// it ("context_ref": "c1"). Also the single-record line used by the other
// evidence encoders. Pure functions and an immutable encoder; thread-safe.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/memory/evidence/EvidenceText.h"

namespace quenby {

class MemoryActivityCodec {
public:
    // A failure to decode packed text. Parser failures are quenby::DecodingError.
    class DecodingError : public std::runtime_error {
    public:
        enum class Reason { malformedRecord, invalidContext, unknownContext, conflictingContext };
        explicit DecodingError(Reason reason);
        Reason reason() const { return reason_; }

    private:
        Reason reason_;
    };

    // "app", "bundle", "window", "url", "target", "role".
    static const std::vector<std::string>& contextKeys();

    // The record line: compact JSON, sorted keys, "/" as "\/"; "{}" on failure.
    static std::string encode(const EvidenceFields& record);

    // Definition lines, then one line per record; equals Encoder(records).render(records).
    static std::string pack(const std::vector<EvidenceFields>& records);

    // Lines back to full records (definitions resolved). Throws DecodingError,
    // or quenby::DecodingError for a line that is not a JSON object or array.
    static std::vector<EvidenceFields> decode(std::string_view text);

    // Decides which places get a definition, for one list of records.
    class Encoder {
    public:
        explicit Encoder(const std::vector<EvidenceFields>& records);

        // The referencing line when the record's place has a definition, else its line.
        std::string record(const EvidenceFields& record) const;
        // Definition lines, then record(_) of each record, joined by "\n".
        std::string render(const std::vector<EvidenceFields>& records) const;

        const std::vector<std::string>& definitionLines() const { return definitions_; }

        // The record line of a record's context part ("{}" when it has none).
        static std::string key(const EvidenceFields& record);
        // The record without its context fields, plus "context_ref" = label.
        static EvidenceFields referencing(const EvidenceFields& record, const std::string& label);

    private:
        std::vector<std::string> definitions_;
        std::map<std::string, std::string> labels_;  // context key to label
    };
};

}  // namespace quenby
