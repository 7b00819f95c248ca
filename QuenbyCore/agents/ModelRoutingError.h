#pragma once

// The router's own failure: no configured agent is selected. Its text is the
// memory worker's, which shows it unchanged.

#include <stdexcept>

namespace quenby {

class ModelRoutingError : public std::runtime_error {
public:
    enum class Case { noAgentSelected };

    // "Select a local agent before creating a memory."
    static ModelRoutingError noAgentSelected();

    Case errorCase() const { return case_; }
    std::string description() const { return what(); }

    friend bool operator==(const ModelRoutingError& a, const ModelRoutingError& b) { return a.case_ == b.case_; }

private:
    ModelRoutingError(Case c, const char* description) : std::runtime_error(description), case_(c) {}
    Case case_;
};

}  // namespace quenby
