/*
 * Inflates the whole gzip stream into memory, then walks the tar headers until a regular file's
 * path equals the wanted name. Member sizes come from the archive itself, so each is checked
 * against the inflated length before its data is touched or skipped. The first match is copied
 * out, and failures come back as I/O errors.
 */
#include "app/updater/release_archive.hpp"

#include <zlib.h>

#include <string>

namespace vrk::updater {
namespace {

constexpr std::size_t kBlock = 512;
// An executable of ours is tens of megabytes; an archive that inflates past
// this is not a release of ours.
constexpr std::size_t kInflatedCap = std::size_t{1} << 30;

Result<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> packed) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib accept only a gzip wrapper and check its trailing
    // checksum.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return CoreError::io("архив: распаковщик не запустился");
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (out.size() >= kInflatedCap) {
            inflateEnd(&z);
            return CoreError::io("архив: слишком велик");
        }
        const auto done = out.size();
        // Room grows by 1 MiB a round; the resize after inflate cuts the unfilled tail, so the
        // next round continues right after the last real byte.
        out.resize(done + (std::size_t{1} << 20));
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&z);
            // There is output room in each round, so Z_BUF_ERROR here means the input ran out
            // before the stream's end.
            return CoreError::io(status == Z_BUF_ERROR ? "архив: оборван" : "архив: повреждён");
        }
    }
    inflateEnd(&z);
    return out;
}

std::string_view field(const std::uint8_t* header, std::size_t at, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(header) + at, size);
    // A value that fills its field has no NUL; find then gives npos and the whole field is kept.
    return text.substr(0, text.find('\0'));
}

std::optional<std::uint64_t> octal(std::string_view text) {
    std::uint64_t n = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == ' ') {
            if (digits) break;
            continue;
        }
        // With n at most 2^56 before the step, n * 8 + 7 still fits in 64 bits.
        if (c < '0' || c > '7' || n > (std::uint64_t{1} << 56)) return std::nullopt;
        n = n * 8 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    return n;
}

}  // namespace

Result<std::vector<std::uint8_t>> executable_from_archive(std::span<const std::uint8_t> archive, std::string_view name) {
    auto tar = gunzip(archive);
    if (!tar) return std::move(tar).error();
    std::size_t at = 0;
    while (at + kBlock <= tar->size()) {
        const auto* header = tar->data() + at;
        if (field(header, 0, 100).empty()) break;  // the zero blocks that end the archive
        const auto size = octal(field(header, 124, 12));
        if (!size) return CoreError::io("архив: повреждён");
        std::string path(field(header, 345, 155));
        // Tar splits a long path into a prefix field and a name field, without the slash between
        // them.
        if (!path.empty()) path += '/';
        path += field(header, 0, 100);
        if (path.starts_with("./")) path.erase(0, 2);
        const char type = static_cast<char>(header[156]);
        const auto data = at + kBlock;
        // The loop condition keeps data within the archive, so this subtraction cannot wrap.
        if (*size > tar->size() - data) return CoreError::io("архив: оборван");
        if (path == name && (type == '0' || type == '\0'))
            return std::vector<std::uint8_t>(tar->begin() + static_cast<std::ptrdiff_t>(data),
                                             tar->begin() + static_cast<std::ptrdiff_t>(data + *size));
        // Data is padded to whole blocks: a size of 513 moves on by 1024, a size of 512 by 512.
        at = data + (*size + kBlock - 1) / kBlock * kBlock;
    }
    return CoreError::io("архив: в нём нет файла " + std::string(name));
}

}  // namespace vrk::updater
