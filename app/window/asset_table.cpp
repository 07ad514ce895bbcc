/*
 * Looks up compressed files by exact key and hands out their plain bytes, caching some of them.
 * Large files go through keep_entry on first use, while smaller ones are decompressed per request
 * unless keep has stored them. The cache has one slot per entry, guarded by kept_mu_, and the
 * entries themselves are never changed, so searching needs no lock.
 */
#include "app/window/asset_table.hpp"

#include <brotli/decode.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace vrk::window {
namespace {

AssetBytes decompress(const AssetEntry& entry) {
    auto plain = std::make_shared<std::string>(entry.plain_size, '\0');
    std::size_t size = entry.plain_size;
    const auto result = BrotliDecoderDecompress(entry.compressed_size,
                                                reinterpret_cast<const std::uint8_t*>(entry.compressed), &size,
                                                reinterpret_cast<std::uint8_t*>(plain->data()));
    // The buffer has exactly the recorded size, so a stream that yields fewer bytes is rejected as
    // well as one that does not fit.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.plain_size) {
        spdlog::error("файлы интерфейса: `{}` не распаковывается", entry.key);
        return nullptr;
    }
    return plain;
}

}  // namespace

// The span does not own the entries, so they must outlive the table. kept_ gets all its slots here
// and is never resized, which keeps an entry's index valid as its slot number.
AssetTable::AssetTable(std::span<const AssetEntry> entries, std::size_t keep_from)
    : entries_(entries), keep_from_(keep_from), kept_(entries.size()) {}

const AssetEntry* AssetTable::find(std::string_view key) const {
    // The binary search finds the first key not less than the wanted one, hence the equality test
    // after it. Unsorted entries would make existing files look missing.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
    if (at == entries_.end() || at->key != key) return nullptr;
    return &*at;
}

AssetBytes AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (!entry) return nullptr;
    const auto index = static_cast<std::size_t>(entry - entries_.data());
    if (entry->plain_size >= keep_from_) return keep_entry(index);
    {
        std::lock_guard lock(kept_mu_);
        if (kept_[index]) return kept_[index];
    }
    return decompress(*entry);
}

bool AssetTable::keep(std::string_view key) const {
    const AssetEntry* entry = find(key);
    return entry && keep_entry(static_cast<std::size_t>(entry - entries_.data()));
}

AssetBytes AssetTable::keep_entry(std::size_t index) const {
    {
        std::lock_guard lock(kept_mu_);
        if (kept_[index]) return kept_[index];
    }
    // Decompressed outside the lock: two first requests at once both work, one result is kept.
    AssetBytes plain = decompress(entries_[index]);
    // A failure is not remembered: the slot stays empty, and the next request tries and logs
    // again.
    if (!plain) return nullptr;
    std::lock_guard lock(kept_mu_);
    if (!kept_[index]) kept_[index] = std::move(plain);
    return kept_[index];
}

}  // namespace vrk::window
