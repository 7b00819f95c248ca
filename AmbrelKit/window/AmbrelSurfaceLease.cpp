#include "AmbrelKit/window/AmbrelSurfaceLease.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "QuenbyCore/foundation/FileIO.h"

namespace ambrel {

bool AmbrelSurfaceLease::Failure::heldElsewhere() const { return error == EWOULDBLOCK || error == EAGAIN; }

std::string AmbrelSurfaceLease::Failure::description() const { return std::strerror(error); }

std::optional<std::filesystem::path> AmbrelSurfaceLease::defaultFolder(Failure* failure) {
    try {
        return quenby::paths::runtimeDirectory();
    } catch (const std::system_error& e) {
        if (failure) failure->error = e.code().value();
        return std::nullopt;
    }
}

std::unique_ptr<AmbrelSurfaceLease> AmbrelSurfaceLease::acquire(const std::filesystem::path& folder,
                                                                 Failure* failure) {
    const std::filesystem::path file = folder / fileName;
    // No symbolic link: another user's link in a shared folder must not pick the file.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (failure) failure->error = errno;
        return nullptr;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (failure) failure->error = errno;
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<AmbrelSurfaceLease>(new AmbrelSurfaceLease(descriptor));
}

AmbrelSurfaceLease::~AmbrelSurfaceLease() {
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

}  // namespace ambrel
