#pragma once

// Shows a file selected in the user's file manager. Interface only; the Linux
// implementation asks the desktop's file manager over the session bus.

#include <string>

namespace quenby {

class FileManagerRevealer {
public:
    virtual ~FileManagerRevealer() = default;
    // Whether a file manager took the request to show the file at `fileUri`
    // (a "file://" address, percent-encoded). Blocking (a bus round trip):
    // never on the main thread. Thread-safe.
    virtual bool showItem(const std::string& fileUri) = 0;
};

}  // namespace quenby
