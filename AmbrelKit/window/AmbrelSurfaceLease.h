#pragma once

// One panel per user: an exclusive, non-blocking lock on
// "com.quenby.ambrel-surface.lock" in the user's runtime folder, held for as
// long as the object lives. The file's content is never read or written.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ambrel {

class AmbrelSurfaceLease {
public:
    static constexpr const char* fileName = "com.quenby.ambrel-surface.lock";

    struct Failure {
        int error = 0;  // errno of the open or the lock
        // Another holder, not a fault worth reporting.
        bool heldElsewhere() const;
        std::string description() const;
    };

    // The lease, or what kept it from being taken.
    static std::unique_ptr<AmbrelSurfaceLease> acquire(const std::filesystem::path& folder,
                                                        Failure* failure = nullptr);
    // The user's runtime folder (quenby::paths::runtimeDirectory(): never a
    // folder another user can reach), so another user's panel never takes
    // this user's lock. nullopt, with `failure` set, when there is none.
    static std::optional<std::filesystem::path> defaultFolder(Failure* failure = nullptr);

    ~AmbrelSurfaceLease();
    AmbrelSurfaceLease(const AmbrelSurfaceLease&) = delete;
    AmbrelSurfaceLease& operator=(const AmbrelSurfaceLease&) = delete;

private:
    explicit AmbrelSurfaceLease(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace ambrel
