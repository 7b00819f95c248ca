#pragma once

// The stale-result error of incremental work: the inputs of a cloud result
// changed before the result could be applied, so it was not written.

#include <stdexcept>

namespace quenby {

class ActiveWorkIncrementalError : public std::runtime_error {
public:
    enum class Case { staleSnapshot };
    // "事项快照已变化，本次旧结果未覆盖新状态。"
    static ActiveWorkIncrementalError staleSnapshot() {
        return ActiveWorkIncrementalError(Case::staleSnapshot, "事项快照已变化，本次旧结果未覆盖新状态。");
    }
    Case errorCase() const { return case_; }
    friend bool operator==(const ActiveWorkIncrementalError& a, const ActiveWorkIncrementalError& b) {
        return a.case_ == b.case_;
    }

private:
    ActiveWorkIncrementalError(Case c, const char* description) : std::runtime_error(description), case_(c) {}
    Case case_;
};

}  // namespace quenby
