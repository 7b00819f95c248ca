#pragma once

// DesktopLookSettings through GIO: the portal (org.freedesktop.portal.Settings,
// namespace org.freedesktop.appearance) on a session bus that is already
// there, and GNOME's GSettings schemas where installed. A watch runs a GLib
// main loop on a thread of its own, told by GSettings and by the portal's
// SettingChanged signal.

#include "QuenbyCore/platform/DesktopLookSettings.h"

namespace quenby::platform {

class GioDesktopLookSettings final : public DesktopLookSettings {
public:
    DesktopLookValues read() override;
    std::unique_ptr<Watch> watch(std::function<void()> onChange) override;
};

}  // namespace quenby::platform
