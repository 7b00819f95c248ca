#pragma once

// The one line a failed cloud call shows: the cloud service error's own
// sentence; for a service whose certificate this computer does not trust, a
// sentence that says so (waiting would not help); else the caller's text for
// an outcome that is not the service's answer (a lost connection, a
// cancellation, an unreadable reply).

#include <exception>
#include <string>

namespace quenby::app {

inline constexpr const char* kCloudUntrustedCertificateMessage =
    "无法安全连接云服务：服务的证书不受这台电脑信任。请确认服务地址，或联系服务提供方。";

std::string cloudFailureText(const std::exception_ptr& error, const char* otherwise);

}  // namespace quenby::app
