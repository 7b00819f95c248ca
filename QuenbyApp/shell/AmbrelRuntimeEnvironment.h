#pragma once

// Where the running copy of Ambrel lives, whether it still has to be
// installed, and its installation into the user's applications folder.
//
// A copy is a prefix as `cmake --install` lays it out: the program in
// "bin/ambrel", its desktop entry and icon under "share/". The installed copy
// is "~/.local/opt/Ambrel" with the desktop entry
// "$XDG_DATA_HOME/applications/com.quenby.app.desktop" pointing at it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace quenby::app {

// Why an installation did not complete; what() is the text shown to the user.
// Equal by case. The paths and reasons behind a case go to the log; failures
// of the file system or of starting the copied program are thrown as their own
// std::system_error instead.
class AmbrelInstallationError : public std::runtime_error {
public:
    enum class Kind {
        invalidSource,                    // the running copy is not a complete application
        noWritableApplicationsDirectory,  // the applications folder cannot be written
        copiedApplicationInvalid,         // the copy differs or does not answer as this application
        sharedFolder,                     // the copy's folder holds other files: it cannot replace itself
    };

    explicit AmbrelInstallationError(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}
    Kind kind() const { return kind_; }
    static const char* description(Kind kind);
    friend bool operator==(const AmbrelInstallationError& a, const AmbrelInstallationError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

// Immutable once built; every function may be called from any thread.
class AmbrelRuntimeEnvironment {
public:
    // The files of a copy, relative to its folder. The program is required;
    // the others are copied when present. Only these are ever copied, so a copy
    // whose prefix is a large folder (the home folder) never drags it along.
    static const std::vector<std::filesystem::path>& bundleMembers();
    static std::filesystem::path programMember() { return "bin/ambrel"; }
    static std::filesystem::path iconMember();

    struct Locations {
        // The running program (resolved through /proc/self/exe by current()).
        std::filesystem::path program;
        // $HOME: the applications folder is "<home>/.local/opt".
        std::filesystem::path home;
        // $XDG_DATA_HOME, default "<home>/.local/share": desktop entries go in its "applications".
        std::filesystem::path dataHome;
    };

    // The running program and this process's environment.
    static AmbrelRuntimeEnvironment current();
    // Reads the file system once (symbolic links, the build tree's cache file).
    explicit AmbrelRuntimeEnvironment(Locations locations);

    // The folder of the running copy: the prefix above "bin/ambrel"; none for
    // a program that is not in a folder named "bin" (a loose build output).
    const std::optional<std::filesystem::path>& bundleURL() const { return bundle_; }
    // The running program.
    const std::filesystem::path& program() const { return locations_.program; }
    // True for a copy that is not a build in a CMake build tree (CMakeCache.txt
    // in the folder holding the copy or one of its next three parents) and
    // whose resolved folder lies inside neither the applications folder nor a
    // system prefix (/usr, /opt).
    bool requiresInstallation() const { return requiresInstallation_; }
    // None when no installation is required; otherwise the text that says why.
    std::optional<std::string> installationMessage() const;
    // True for a build tree's own program: not laid out as a copy, with
    // CMakeCache.txt in its folder or one of the next three parents.
    bool runsFromBuildTree() const { return runsFromBuildTree_; }

    // "<home>/.local/opt", "<home>/.local/opt/Ambrel" and its program.
    std::filesystem::path applicationsFolder() const { return locations_.home / ".local" / "opt"; }
    std::filesystem::path installedBundle() const { return applicationsFolder() / "Ambrel"; }
    std::filesystem::path installedProgram() const { return installedBundle() / programMember(); }
    // "$XDG_DATA_HOME/applications/com.quenby.app.desktop".
    std::filesystem::path desktopEntryFile() const;

    // Blocking; run it away from the main thread. Copies the running copy into
    // a hidden temporary folder beside the installed one, checks that the copy
    // is byte for byte the running copy and answers to this application's
    // identifier, swaps it in place of the installed copy (the old one is
    // removed), then writes the desktop entry. Answers the installed program;
    // when the running copy is the installed one (also through a link), answers
    // at once and touches nothing. Throws AmbrelInstallationError or the file
    // system's std::system_error; no temporary folder is left behind, and the
    // old installed copy stays in place unless the swap has happened.
    std::filesystem::path installCurrentApplication(std::stop_token stop = {}) const;

    // Puts the folder `copy` at `target` in one step: an existing target is
    // exchanged atomically (renameat2) and its old contents end up at `copy`.
    // Where the file system cannot exchange, the old target moves aside and
    // comes back when the copy cannot take its place. Answers where the old
    // contents lie (`copy`, or the folder aside when they could not move
    // there), which the caller removes; nothing is removed here. Throws
    // std::system_error; the target is then unchanged.
    static std::filesystem::path swapIntoPlace(const std::filesystem::path& copy, const std::filesystem::path& target);
    // Blocking. `program` must answer "--print-bundle-id" with this
    // application's identifier within 20 s; otherwise throws
    // AmbrelInstallationError (copiedApplicationInvalid), or the error of
    // starting it as std::system_error.
    static void verifyProgramIdentity(const std::filesystem::path& program, std::stop_token stop = {});

    // The desktop entry that starts `program` (Exec quoted, then escaped as a
    // desktop entry's string value) with the given icon (a path or a theme name).
    static std::string desktopEntry(const std::filesystem::path& program, const std::string& icon);

private:
    void verifyCopy(const std::filesystem::path& source, const std::filesystem::path& copy,
                    std::stop_token stop) const;

    Locations locations_;
    std::optional<std::filesystem::path> bundle_;
    bool requiresInstallation_ = false;
    bool runsFromBuildTree_ = false;
};

}  // namespace quenby::app
