#pragma once

// Why an active-work inference produced no result: no memories to infer from,
// a reply that is not the agreed JSON, or a reply with nothing usable in it.

#include <stdexcept>

namespace quenby {

class ActiveWorkInferenceError : public std::runtime_error {
public:
    enum class Case { noMemories, invalidResponse, noEvidenceBackedItems };

    explicit ActiveWorkInferenceError(Case c);

    // "No completed memories are available for active-work inference."
    static ActiveWorkInferenceError noMemories() { return ActiveWorkInferenceError(Case::noMemories); }
    // "The selected agent did not return a valid active-work JSON response."
    static ActiveWorkInferenceError invalidResponse() { return ActiveWorkInferenceError(Case::invalidResponse); }
    // "The agent returned no active work items backed by the supplied memories."
    static ActiveWorkInferenceError noEvidenceBackedItems() {
        return ActiveWorkInferenceError(Case::noEvidenceBackedItems);
    }

    Case errorCase() const { return case_; }
    const char* description() const { return what(); }

    friend bool operator==(const ActiveWorkInferenceError& a, const ActiveWorkInferenceError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace quenby
