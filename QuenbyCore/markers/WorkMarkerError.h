#pragma once

// Why a work marker was refused or could not be stored.

#include <stdexcept>

namespace quenby::markers {

class WorkMarkerError : public std::runtime_error {
public:
    enum class Code { unavailable, contextChanged, incompatibleRecord, staleMarker };

    explicit WorkMarkerError(Code code) : std::runtime_error(description(code)), code_(code) {}
    Code code() const { return code_; }

    static const char* description(Code code) {
        switch (code) {
            case Code::unavailable: return "当前无法标记，请在允许记录的工作页面中重试。";
            case Code::contextChanged: return "工作页面已切换，请在想标记的位置再按一次。";
            case Code::incompatibleRecord: return "标记记录无法读取，已有文件已保留。";
            case Code::staleMarker: return "标记已变化，旧解释未覆盖当前状态。";
        }
        return "";
    }

private:
    Code code_;
};

}  // namespace quenby::markers
