// The key's prefix is a version: changing it discards every summary stored
// under the old one, which is how a change of the summary prompt invalidates them.
#include "core/mail/analysis/summaries.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <new>
#include <string_view>
#include <vector>

#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

constexpr std::string_view kKeyPrefix = "v5:";

// The four kinds of cached model results, counted and deleted by the same
// fragments so the counts are exactly what a reset removes.
constexpr std::array<std::string_view, 4> kResultFragments = {
    "FROM summaries",
    "FROM settings WHERE key LIKE 'facts_ai:%'",
    "FROM proposals WHERE source = 'model' AND status NOT IN ('accepted', 'declined')",
    "FROM analyzed",
};

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // SHA-256 over a memory buffer cannot fail short of the process running out of memory.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

}  // namespace

std::string summary_key(std::span<const std::int64_t> letter_ids) {
    std::vector<std::int64_t> ids(letter_ids.begin(), letter_ids.end());
    std::sort(ids.begin(), ids.end());
    std::string text(kKeyPrefix);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text.push_back(',');
        text += std::to_string(ids[i]);
    }
    return sha256_hex(text);
}

Status save_summary(store::Store& store, std::span<const std::int64_t> letter_ids, const std::string& text,
                    const std::string& model, std::int64_t now) {
    const std::string key = summary_key(letter_ids);
    auto conn = store.lock();
    VRK_TRY(
        conn->execute("INSERT INTO summaries (key, text, model, created_at) VALUES (?1, ?2, ?3, ?4) "
                      "ON CONFLICT(key) DO UPDATE SET text = excluded.text, model = excluded.model, "
                      "created_at = excluded.created_at",
                      {key, text, model, now}));
    return {};
}

Result<std::optional<CachedSummary>> summary(store::Store& store, std::span<const std::int64_t> letter_ids) {
    const std::string key = summary_key(letter_ids);
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT text, model, created_at FROM summaries WHERE key = ?1", {key},
                                               [](const store::Row& r) {
                                                   return CachedSummary{r.text(0), r.text(1), r.integer(2)};
                                               }));
    if (rows.empty()) return std::optional<CachedSummary>();
    return std::optional<CachedSummary>(std::move(rows.front()));
}

Result<AiResultCounts> reset_ai_results(store::Store& store, bool dry) {
    auto conn = store.lock();
    std::array<std::int64_t, kResultFragments.size()> counts{};
    for (std::size_t i = 0; i < kResultFragments.size(); ++i) {
        VRK_TRY_ASSIGN(counts[i], conn->query_row("SELECT COUNT(*) " + std::string(kResultFragments[i]), {},
                                                  [](const store::Row& r) { return r.integer(0); }));
    }
    if (!dry) {
        VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
        for (auto fragment : kResultFragments) VRK_TRY(conn->execute("DELETE " + std::string(fragment)));
        VRK_TRY(tx.commit());
    }
    return AiResultCounts{counts[0], counts[1], counts[2], counts[3]};
}

}  // namespace vrk::mail
