// A zip archive read from bytes in memory, for the document formats that are
// zip packages (docx, pptx, xlsx, ods): its entry names in central-directory
// order and the whole text of one entry. Writing archives is not done here.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::documents {

// An entry larger than this is not read: a few kilobytes of a hostile archive
// may claim gigabytes once inflated, and no document part needs that much.
inline constexpr std::size_t kMaxZipEntryBytes = 64u << 20;

class ZipArchive {
  public:
    // None when the bytes are not a zip archive. The bytes must outlive the archive.
    static std::optional<ZipArchive> open(std::string_view bytes);

    // Whether an entry of that name exists.
    bool contains(std::string_view name) const;

    // The names of the entries, in the order of the central directory.
    std::vector<std::string> entry_names() const;

    // The entry's whole content as bytes; none when there is no entry of that
    // name, or it cannot be opened, inflated or read within kMaxZipEntryBytes.
    // `opened`, when given, tells whether the entry was found and opened, for
    // readers that treat a missing part apart from a damaged one.
    std::optional<std::string> read(std::string_view name, bool* opened = nullptr) const;

    // The same, but also none when the content is not well-formed UTF-8.
    std::optional<std::string> read_text(std::string_view name, bool* opened = nullptr) const;

  private:
    struct Closer {
        void operator()(void* archive) const;
    };
    explicit ZipArchive(void* archive) : archive_(archive) {}
    std::unique_ptr<void, Closer> archive_;
};

}  // namespace vrk::documents
