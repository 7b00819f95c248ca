#pragma once

// Keys, signed announcements and zip archives made at test time for the
// hand-off server, the install step and the driver.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>

#include <archive.h>
#include <archive_entry.h>

#include "QuenbyApp/update/AmbrelUpdateItem.h"
#include "QuenbyApp/update/UpdateSignature.h"
#include "UpdateSigningKey.h"

namespace quenby::app::update_testing {

// The release process's key, made for one test.
using TestSigner = quenby::testing::UpdateSigningKey;

inline std::string base64(const std::string& bytes) { return encodeUpdateBase64(bytes); }

// An announced item of channel "ostra" for `contents`, signed by `signer`.
inline AmbrelUpdateItem signedItem(const TestSigner& signer, const std::string& contents,
                                   const std::string& url = "https://updates.example.com/Ambrel-2.zip",
                                   const std::string& build = "2", const std::string& version = "0.2.0") {
    AmbrelUpdateItem item;
    item.feedSignatureValidated = true;
    item.channel = "ostra";
    item.fileURL = url;
    item.length = contents.size();
    item.enclosureAttributes[AmbrelUpdateItem::edSignatureAttribute] = base64(signer.sign(contents));
    item.versionString = build;
    item.displayVersion = version;
    return item;
}

// One member of a zip made at test time.
struct ZipMember {
    std::string name;
    std::string data;
    mode_t mode = AE_IFREG | 0644;  // type and permission bits
    std::optional<std::string> symlink;
    std::optional<std::string> hardlink;
    // Bytes written after `data`, made of zeros (expansion tests).
    std::uint64_t zeros = 0;
};

// Makes `writer` append what it writes to `out`.
inline void openIntoString(archive* writer, std::string& out) {
    archive_write_open(
        writer, &out, nullptr,
        [](archive*, void* target, const void* buffer, size_t size) -> la_ssize_t {
            static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
}

// A zip of `members` in memory, written by libarchive's zip writer.
inline std::string makeZip(const std::vector<ZipMember>& members) {
    std::string out;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    openIntoString(writer, out);
    for (const auto& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_mode(entry, member.mode);
        if (member.symlink) archive_entry_set_symlink(entry, member.symlink->c_str());
        if (member.hardlink) archive_entry_set_hardlink(entry, member.hardlink->c_str());
        if ((member.mode & AE_IFMT) == AE_IFREG && !member.hardlink)
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size() + member.zeros));
        archive_write_header(writer, entry);
        if (!member.data.empty()) archive_write_data(writer, member.data.data(), member.data.size());
        const std::string zeros(1 << 16, '\0');
        for (std::uint64_t left = member.zeros; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, zeros.size()));
            archive_write_data(writer, zeros.data(), n);
            left -= n;
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// A stored (uncompressed) zip whose entries carry the given Unix modes in
// their external attributes, written by hand: libarchive's writer leaves out
// devices and FIFOs, which a hostile archive may still claim.
struct RawZipMember {
    std::string name;
    std::string data;
    std::uint32_t unixMode = 0100644;
};

inline std::uint32_t crc32Of(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string makeRawZip(const std::vector<RawZipMember>& members) {
    const auto put16 = [](std::string& out, std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::string& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    std::string body, directory;
    for (const auto& m : members) {
        const auto offset = static_cast<std::uint32_t>(body.size());
        const std::uint32_t crc = crc32Of(m.data);
        const auto size = static_cast<std::uint32_t>(m.data.size());
        put32(body, 0x04034b50);
        put16(body, 10);  // version needed
        put16(body, 0);   // flags
        put16(body, 0);   // stored
        put32(body, 0);   // time and date
        put32(body, crc);
        put32(body, size);
        put32(body, size);
        put16(body, static_cast<std::uint32_t>(m.name.size()));
        put16(body, 0);
        body += m.name;
        body += m.data;
        put32(directory, 0x02014b50);
        put16(directory, (3u << 8) | 30u);  // made by Unix
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(m.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, m.unixMode << 16);
        put32(directory, offset);
        directory += m.name;
    }
    std::string out = body + directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size()));
    put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, static_cast<std::uint32_t>(body.size()));
    put16(out, 0);
    return out;
}

inline std::vector<RawZipMember> asRaw(const std::vector<ZipMember>& members) {
    std::vector<RawZipMember> raw;
    for (const auto& m : members) raw.push_back({m.name, m.data, static_cast<std::uint32_t>(m.mode)});
    return raw;
}

// A tar archive of `members` (the one kind of archive that holds hard links).
inline std::string makeTar(const std::vector<ZipMember>& members) {
    std::string out;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    openIntoString(writer, out);
    for (const auto& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_mode(entry, member.mode);
        if (member.hardlink) archive_entry_set_hardlink(entry, member.hardlink->c_str());
        if (!member.hardlink) archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
        archive_write_header(writer, entry);
        if (!member.data.empty()) archive_write_data(writer, member.data.data(), member.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// The members of a good copy at build `build`: its program answers with the
// identifier and says which copy it is.
inline std::vector<ZipMember> goodCopy(const std::string& build = "2", const std::string& identifier = "com.quenby.app",
                                       const std::string& infoIdentifier = "com.quenby.app") {
    return {
        {.name = "bin/", .mode = AE_IFDIR | 0755},
        {.name = "bin/ambrel",
         .data = "#!/bin/sh\n[ \"$1\" = --print-bundle-id ] && { echo " + identifier + "; exit 0; }\necho build " + build + "\n",
         .mode = AE_IFREG | 0755},
        {.name = "bin/ambrel-info.json",
         .data = R"({"identifier":")" + infoIdentifier + R"(","displayVersion":"0.2.0","build":")" + build +
                 R"(","AmbrelEdition":"ostra"})"},
        {.name = "share/applications/com.quenby.app.desktop", .data = "[Desktop Entry]\nName=Ambrel\n"},
    };
}

}  // namespace quenby::app::update_testing
