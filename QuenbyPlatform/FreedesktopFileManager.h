#pragma once

// FileManagerRevealer through the desktop's file manager interface
// (org.freedesktop.FileManager1.ShowItems on the session bus). False without
// a session bus or without a file manager that offers the interface.

#include "QuenbyCore/platform/FileManagerRevealer.h"

namespace quenby::platform {

class FreedesktopFileManager final : public FileManagerRevealer {
public:
    bool showItem(const std::string& fileUri) override;
};

}  // namespace quenby::platform
