#include "QuenbyApp/update/AmbrelUpdateError.h"

namespace quenby::app {

const char* AmbrelUpdateError::description(Code code) {
    switch (code) {
    case Code::channelMismatch: return "更新包渠道不匹配，已保留当前版本。";
    case Code::invalidItem: return "更新包信息或签名无效，已保留当前版本。";
    case Code::verificationFailed: return "更新包校验失败，已保留当前版本。";
    case Code::downloadUnavailable: return "更新下载暂时不可用，请稍后重试。";
    case Code::configuration: return "当前安装包的更新配置不完整或渠道不匹配，请重新下载安装包。";
    }
    return "";
}

}  // namespace quenby::app
