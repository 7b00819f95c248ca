#pragma once

// File handles shared by the package's copier and its journal reader: owned
// descriptors and package files written with mode 0600 through a checked
// buffer. Throw std::system_error.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace quenby::app::diagnostics {

[[noreturn]] void throwFileError(const std::string& what, const std::filesystem::path& path);

// An owned file descriptor, closed on destruction.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&&) = delete;
    ~OwnedDescriptor();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A file of the package, mode 0600, never through a link. `replace` truncates
// an existing file; otherwise the file must not exist yet (EEXIST is thrown).
class PackageFile {
public:
    enum class Creation { createNew, replace };
    PackageFile(std::filesystem::path path, Creation creation);
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    ~PackageFile();

    void write(std::string_view bytes);
    // Flushes and closes; throws when the data did not reach the file.
    void close();

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace quenby::app::diagnostics
