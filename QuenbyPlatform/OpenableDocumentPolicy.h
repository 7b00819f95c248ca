#pragma once

// Which files the desktop opener may hand to the user's default application:
// documents only. A program, installer, launcher, desktop entry or script
// would be run, installed or launched by the handler the desktop has for it
// (Wine for Windows programs, Java for launchers, a software centre for
// packages), so those are refused by their name and by their first bytes,
// whatever they are called. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quenby::platform {

class OpenableDocumentPolicy {
public:
    // How many first bytes of a file the content rules read.
    static constexpr size_t kHeadBytes = 4096;

    // The kind of runnable file that `name` (by its extension, any letter case)
    // or `head` (the file's first bytes) marks: "ELF program", "Windows
    // program", "desktop entry", ...; nullopt for anything else.
    static std::optional<std::string_view> runnableKind(const std::filesystem::path& name, std::string_view head);

    // Whether the file system of the open file `fd` keeps permission bits.
    // FAT, exFAT and NTFS mounts (in the kernel or through FUSE) give every
    // file the mount's mode, execute bit included, so there the bit says
    // nothing about the file. Reads /proc/self/mountinfo for FUSE mounts.
    using PermissionKeeping = std::function<bool(int fd)>;
    static bool keepsPermissions(int fd);
    // The same by the statfs magic number and, for FUSE, the mount's type name.
    static bool keepsPermissions(int64_t magic, std::string_view mountType);

    // The path to hand to the opener for `file`: the file's resolved path (no
    // links left), when `file` is absolute and resolves to a regular file whose
    // name, the resolved name included, and content are of no runnable kind,
    // and that nobody may execute where the file system keeps permissions
    // (asked of `keeps`). nullopt otherwise. Reads the file's first bytes: not
    // for the main thread.
    static std::optional<std::filesystem::path> openablePath(const std::filesystem::path& file,
                                                             const PermissionKeeping& keeps = {});
};

}  // namespace quenby::platform
