#pragma once

// Which files the desktop opener may hand to the user's default application:
// documents only. A program, installer, launcher, desktop entry or script
// would be run, installed or launched by the handler the desktop has for it
// (Wine for Windows programs, Java for launchers, a software centre for
// packages), so those are refused by their name and by their first bytes,
// whatever they are called. Thread-safe.

#include <filesystem>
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

    // The path to hand to the opener for `file`: the file's resolved path (no
    // links left), when `file` is absolute and resolves to a regular file that
    // nobody may execute and whose name, the resolved name included, and
    // content are of no runnable kind. nullopt otherwise. Reads the file's
    // first bytes: not for the main thread.
    static std::optional<std::filesystem::path> openablePath(const std::filesystem::path& file);
};

}  // namespace quenby::platform
