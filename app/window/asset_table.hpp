// The front end's files as the executable carries them: Brotli-compressed
// entries under their site paths ("/index.html", "/assets/…"), looked up by
// exact key. How a request becomes a key is the asset answer's business.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::window {

struct AssetEntry {
    std::string_view key;     // "/" + the path below the site root
    const char* compressed;   // Brotli stream
    std::size_t compressed_size;
    std::size_t plain_size;
};

// A file's bytes, shared: a large file is decompressed once and then handed
// out to every request without copying.
using AssetBytes = std::shared_ptr<const std::string>;

class AssetTable {
public:
    // Files of at least this size are kept once decompressed (the script
    // bundle, the models); smaller ones cost less to decompress than to keep.
    static constexpr std::size_t kKeepFrom = 256 * 1024;

    // `entries` sorted by key in byte order, as the build step writes them.
    explicit AssetTable(std::span<const AssetEntry> entries, std::size_t keep_from = kKeepFrom);

    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // The file under exactly this key (case-sensitive), or nullptr. An entry
    // whose bytes do not decode counts as missing and is logged.
    AssetBytes get(std::string_view key) const;

    // Decompresses the file now and keeps it, whatever its size, so that its
    // first request is served from memory; from any thread. False when the
    // table has no such file or it does not decode.
    bool keep(std::string_view key) const;

    std::size_t size() const { return entries_.size(); }

private:
    const AssetEntry* find(std::string_view key) const;
    AssetBytes keep_entry(std::size_t index) const;

    std::span<const AssetEntry> entries_;
    std::size_t keep_from_;
    mutable std::mutex kept_mu_;
    mutable std::vector<AssetBytes> kept_;  // by entry index: the large ones and those asked to be kept
};

// The table built from the front end's output folder (or the placeholder page
// while there is none), linked into the executable.
const AssetTable& embedded_assets();

}  // namespace vrk::window
