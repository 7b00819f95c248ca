#pragma once

// Shows a file selected in the user's file manager through the desktop's
// file manager interface (org.freedesktop.FileManager1.ShowItems on the
// session bus). Blocking (a bus round trip): never on the main thread.
// Thread-safe.

#include <filesystem>

namespace quenby::app {

// Whether a file manager took the request; false without a session bus or
// without a file manager that offers the interface.
bool showFileInFileManager(const std::filesystem::path& file);

}  // namespace quenby::app
