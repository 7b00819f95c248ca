#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quenby::testing {

// A fresh folder under the system temporary directory, removed with everything
// inside when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// A new empty file in the system temporary directory, named
// "quenby-test-<purpose>-XXXXXX", opened for reading and writing with
// close-on-exec, so a program started meanwhile by another thread never holds
// it. The caller closes `fd` and removes the file. Throws std::system_error.
struct TempFile {
    std::filesystem::path path;
    int fd = -1;
};
TempFile createTempFile(const std::string& purpose);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace quenby::testing
