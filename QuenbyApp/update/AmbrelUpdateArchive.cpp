#include "QuenbyApp/update/AmbrelUpdateArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "QuenbyApp/update/AmbrelUpdateConfiguration.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyApp/update/UpdateSignature.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

namespace {

[[noreturn]] void refuseItem() { throw AmbrelUpdateError(AmbrelUpdateError::Code::invalidItem); }
[[noreturn]] void refuseFile() { throw AmbrelUpdateError(AmbrelUpdateError::Code::verificationFailed); }
[[noreturn]] void throwErrno(const std::filesystem::path& file) {
    throw std::system_error(errno, std::generic_category(), file.string());
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

AmbrelUpdateArchive::AmbrelUpdateArchive(const AmbrelUpdateItem& item, const std::string& publicKey,
                                         const std::string& channel) {
    if (!item.feedSignatureValidated) refuseItem();
    if (!AmbrelUpdateConfiguration::isKnownEdition(channel)) refuseItem();
    if (!item.channel || *item.channel != channel) refuseItem();
    if (!item.fileURL) refuseItem();
    const auto address = UpdateAddress::parse(*item.fileURL);
    if (!address || !address->isSecureWithHost()) refuseItem();
    const std::string extension = address->pathExtension();
    if (const std::string kind = lowered(extension); kind != "dmg" && kind != "zip") refuseItem();
    if (item.length == 0 || item.length > maximumLength) refuseItem();
    const auto attribute = item.enclosureAttributes.find(AmbrelUpdateItem::edSignatureAttribute);
    if (attribute == item.enclosureAttributes.end()) refuseItem();
    const auto signature = decodeUpdateBase64(attribute->second);
    if (!signature || signature->size() != 64) refuseItem();
    if (publicKey.size() != 32) refuseItem();

    sourceURL_ = *item.fileURL;
    length_ = item.length;
    signature_ = *signature;
    publicKey_ = publicKey;
    extension_ = extension;
    const std::string named = sourceURL_ + "|" + item.versionString + "|" + std::to_string(length_) + "|" +
                              attribute->second + "|" + encodeUpdateBase64(publicKey_);
    identifier_ = sha256Hex(named);
}

std::string AmbrelUpdateArchive::verifiedData(const std::filesystem::path& file) const {
    FileDescriptor descriptor;
    descriptor.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor.fd < 0) {
        // A symbolic link is refused as a wrong file, not as a read error.
        if (errno == ELOOP) refuseFile();
        throwErrno(file);
    }
    struct stat status {};
    if (::fstat(descriptor.fd, &status) != 0) throwErrno(file);
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != length_) refuseFile();

    std::string contents;
    contents.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::read(descriptor.fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwErrno(file);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // A file that grew or shrank while it was read is not the archive either.
    char extra = 0;
    if (done != contents.size() || ::read(descriptor.fd, &extra, 1) > 0) refuseFile();
    verify(contents);
    return contents;
}

void AmbrelUpdateArchive::verify(std::string_view contents) const {
    if (contents.size() != length_) refuseFile();
    if (!verifyUpdateSignature(publicKey_, signature_, contents)) refuseFile();
}

}  // namespace quenby::app
