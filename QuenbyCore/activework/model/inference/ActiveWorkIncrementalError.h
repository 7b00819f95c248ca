#pragma once

// The errors of the incremental active-work pipeline, each with the whole
// message the user sees.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quenby {

class ActiveWorkIncrementalError : public std::runtime_error {
public:
    enum class Case { incompleteDelta, invalidCatalog, unsupportedCoverageVersion, inferenceAlreadyRunning, staleSnapshot };

    static ActiveWorkIncrementalError incompleteDelta(int64_t characters, int64_t limit) {
        return {Case::incompleteDelta, "本次事项输入为 " + std::to_string(characters) + " 字符，超过 " +
                                           std::to_string(limit) + " 字符保护上限；已保留全部待处理内容，未拆批调用。"};
    }
    static ActiveWorkIncrementalError invalidCatalog() {
        return {Case::invalidCatalog, "事项记忆目录不完整或包含冲突，已保留待处理内容。"};
    }
    static ActiveWorkIncrementalError unsupportedCoverageVersion() {
        return {Case::unsupportedCoverageVersion, "事项处理记录来自不兼容版本，未覆盖现有状态。"};
    }
    static ActiveWorkIncrementalError inferenceAlreadyRunning() {
        return {Case::inferenceAlreadyRunning, "事项更新正在进行，未重复发起请求。"};
    }
    static ActiveWorkIncrementalError staleSnapshot() {
        return {Case::staleSnapshot, "事项快照已变化，本次旧结果未覆盖新状态。"};
    }

    Case errorCase() const { return case_; }
    friend bool operator==(const ActiveWorkIncrementalError& a, const ActiveWorkIncrementalError& b) {
        return a.case_ == b.case_ && std::string(a.what()) == b.what();
    }

private:
    ActiveWorkIncrementalError(Case c, const std::string& description) : std::runtime_error(description), case_(c) {}
    Case case_;
};

}  // namespace quenby
