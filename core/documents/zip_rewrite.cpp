/*
 * Builds a new zip archive in memory from an old one in three stages. It opens the source bytes
 * for reading and an empty growing buffer for writing, queues the kept entries raw and then the
 * replacements, and closes the target. The close is what reads the queued data and writes the
 * archive, so the source bytes, the replacements and the source archive must all stay alive until
 * then. The finished bytes are read back from the buffer last.
 */
#include "core/documents/zip_rewrite.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace vrk::documents {
namespace {

// DOS date of 1980-01-01 and time 00:00:00: fixed, so that the same edit
// gives the same bytes whatever the clock and time zone.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;
// DOS time packs hours, minutes and two-second steps into one word, so midnight is 0.
constexpr zip_uint16_t kDosMidnight = 0;
// Octal: 0100000 marks a regular file, 0644 lets the owner write and everyone read.
constexpr zip_uint32_t kRegularFile0644 = 0100644;

struct ArchiveCloser {
    // Discarding frees the archive without writing it, so every early return below drops the
    // half-built target.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct SourceCloser {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceCloser>;

// The text must be copied out first, because finishing the error may free the string it points to.
CoreError zip_failure(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return CoreError::other(std::move(text));
}

CoreError archive_failure(zip_t* archive) {
    return CoreError::other(zip_strerror(archive));
}

// Used after the target archive is closed, when the buffer holds the complete file.
Result<std::string> buffer_bytes(zip_source_t* buffer) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0)
        return zip_failure(zip_source_error(buffer));
    std::string bytes;
    // The size only saves reallocations; the loop reads to the end whether or not it is known.
    if (stat.valid & ZIP_STAT_SIZE) bytes.reserve(static_cast<std::size_t>(stat.size));
    char chunk[64 * 1024];
    zip_int64_t got;
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(got));
    zip_source_close(buffer);
    // The loop stops on 0 at the end and on a negative value at a failure, so a partial result is
    // never returned as a whole one.
    if (got < 0) return zip_failure(zip_source_error(buffer));
    return bytes;
}

}  // namespace

Result<std::string> rewrite_zip(std::string_view source, const ZipReplacements& replacements) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* input = zip_source_buffer_create(source.data(), source.size(), 0, &error);
    if (!input) return zip_failure(&error);
    Archive from(zip_open_from_source(input, ZIP_RDONLY, &error));
    if (!from) {
        // The failed open left the source with us; on success the archive would free it.
        zip_source_free(input);
        return zip_failure(&error);
    }
    Source output(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!output) return zip_failure(&error);
    // The archive takes one reference and gives it up when it closes. This second one keeps the
    // buffer alive for buffer_bytes.
    zip_source_keep(output.get());
    // ZIP_TRUNCATE starts an empty archive; otherwise the library would look for an existing one
    // in the empty buffer.
    Archive to(zip_open_from_source(output.get(), ZIP_TRUNCATE, &error));
    if (!to) {
        // Drops the extra reference that the archive did not take; `output` still releases its
        // own.
        zip_source_free(output.get());
        return zip_failure(&error);
    }
    zip_error_fini(&error);

    // Names are compared byte for byte, so a replacement that differs in case or in a leading "./"
    // is added beside the old entry.
    const auto replaced = [&](std::string_view name) {
        return std::any_of(replacements.begin(), replacements.end(),
                           [&](const auto& r) { return r.first == name; });
    };
    const zip_int64_t count = zip_get_num_entries(from.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // ZIP_FL_ENC_RAW gives the name's bytes as stored, without conversion to UTF-8.
        if (zip_stat_index(from.get(), index, ZIP_FL_ENC_RAW, &stat) != 0)
            return archive_failure(from.get());
        if (replaced(stat.name)) continue;
        // Takes the compressed bytes as they are, from offset 0 to the end (-1), so nothing is
        // inflated and deflated again.
        zip_source_t* raw = zip_source_zip(to.get(), from.get(), index, ZIP_FL_COMPRESSED, 0, -1);
        if (!raw) return archive_failure(to.get());
        // No overwrite flag is given, so a name already in the target is an error. This also holds
        // for the replacements below: the same name given twice fails the whole rewrite.
        const zip_int64_t added = zip_file_add(to.get(), stat.name, raw, ZIP_FL_ENC_GUESS);
        if (added < 0) {
            // A successful add hands the source to the archive; after a failed one it must be
            // freed here.
            zip_source_free(raw);
            return archive_failure(to.get());
        }
        // Naming the source's own method keeps the stored bytes: the library
        // would otherwise deflate every entry that was stored uncompressed.
        if (zip_set_file_compression(to.get(), static_cast<zip_uint64_t>(added), stat.comp_method,
                                     0) != 0)
            return archive_failure(to.get());
        // The attributes mean something only together with the system that wrote them, so both are
        // copied. The time is set only when the source entry has a valid one.
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(from.get(), index, 0, &system, &attributes) != 0 ||
            zip_file_set_external_attributes(to.get(), static_cast<zip_uint64_t>(added), 0, system,
                                             attributes) != 0 ||
            ((stat.valid & ZIP_STAT_MTIME) &&
             zip_file_set_mtime(to.get(), static_cast<zip_uint64_t>(added), stat.mtime, 0) != 0))
            return archive_failure(to.get());
    }
    for (const auto& [name, content] : replacements) {
        // The content is not copied here; the archive reads it from `replacements` at the close.
        zip_source_t* data = zip_source_buffer(to.get(), content.data(), content.size(), 0);
        if (!data) return archive_failure(to.get());
        const zip_int64_t added = zip_file_add(to.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (added < 0) {
            zip_source_free(data);
            return archive_failure(to.get());
        }
        const auto at = static_cast<zip_uint64_t>(added);
        // For Unix entries the mode sits in the upper 16 bits of the attributes: 0100644 is
        // 0x81A4, which becomes 0x81A40000.
        if (zip_set_file_compression(to.get(), at, ZIP_CM_DEFLATE, 6) != 0 ||
            zip_file_set_dostime(to.get(), at, kDosMidnight, kDosDate1980, 0) != 0 ||
            zip_file_set_external_attributes(to.get(), at, 0, ZIP_OPSYS_UNIX,
                                             kRegularFile0644 << 16) != 0)
            return archive_failure(to.get());
    }
    // If the close fails the archive still exists, and `to` discards it on return.
    if (zip_close(to.get()) != 0) return archive_failure(to.get());
    to.release();  // closed: the archive is freed
    return buffer_bytes(output.get());
}

}  // namespace vrk::documents
