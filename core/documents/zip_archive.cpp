/*
 * Opens a zip archive over the caller's bytes with libzip and inflates single entries into
 * strings. open builds a source on the bytes and hands it to the archive, which the object then
 * owns until Closer discards it. read does the inflating and enforces the size limit; read_text
 * adds only a UTF-8 check to it.
 */
#include "core/documents/zip_archive.hpp"

#include <zip.h>

#include "core/text/unicode.hpp"

namespace vrk::documents {
namespace {

// The header holds the handle as void*, so that zip.h stays out of it; this is the one place that
// casts it back.
zip_t* as_zip(void* archive) {
    return static_cast<zip_t*>(archive);
}

}  // namespace

void ZipArchive::Closer::operator()(void* archive) const {
    zip_discard(as_zip(archive));
}

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes. It does not copy them either, so reads go to the
    // caller's memory.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        // A successful open takes over the source; after a failed one it is still ours to free.
        zip_source_free(source);
        return std::nullopt;
    }
    return ZipArchive(archive);
}

bool ZipArchive::contains(std::string_view name) const {
    const std::string wanted(name);
    return zip_name_locate(as_zip(archive_.get()), wanted.c_str(), 0) >= 0;
}

std::vector<std::string> ZipArchive::entry_names() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(as_zip(archive_.get()), 0);
    // An entry whose name libzip cannot give is skipped, so the list may be shorter than count.
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name =
                zip_get_name(as_zip(archive_.get()), static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    return names;
}

std::optional<std::string> ZipArchive::read(std::string_view name, bool* opened) const {
    const std::string wanted(name);
    zip_file_t* file = zip_fopen(as_zip(archive_.get()), wanted.c_str(), 0);
    if (opened) *opened = file != nullptr;
    if (!file) return std::nullopt;
    std::string content;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        // The limit is checked on the inflated bytes actually received, before they are appended,
        // not on the size the archive declares. Exactly 67,108,864 bytes pass; one more ends the
        // read with nothing returned. Testing got < 0 first keeps the cast from turning an error
        // into a huge size.
        if (got < 0 || content.size() + static_cast<std::size_t>(got) > kMaxZipEntryBytes) {
            zip_fclose(file);
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(chunk, static_cast<std::size_t>(got));
    }
    // A damaged entry shows itself only at the end, as a checksum error.
    if (zip_fclose(file) != 0) return std::nullopt;
    return content;
}

std::optional<std::string> ZipArchive::read_text(std::string_view name, bool* opened) const {
    auto content = read(name, opened);
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    return content;
}

}  // namespace vrk::documents
