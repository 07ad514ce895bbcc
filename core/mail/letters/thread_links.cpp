#include "core/mail/letters/thread_links.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/store/connection.hpp"
#include "core/store/derived_schema.hpp"
#include "core/store/value_lists.hpp"

namespace vrk::mail {
namespace {

constexpr std::string_view kPrefix = "thread_links";

// Dated links are kept in spans of 30 days of their letters' dates: the links
// stored together are those of letters of a few days (new mail, or a
// synchronisation going back in time), and so land on a few pages of the
// table instead of one page each. Named links are kept in span 0 (their
// hashes tell them from dated links of that span).
constexpr std::int64_t kSpanSeconds = 2'592'000;
// Values bound to one statement at most: well below SQLite's limit of
// parameters, with five a probe.
constexpr std::size_t kListChunk = 256;

std::int64_t span_of(std::int64_t date) {
    const std::int64_t span = date / kSpanSeconds;
    return date % kSpanSeconds < 0 ? span - 1 : span;
}

// One B-tree, ordered for the lookups; a row is a few bytes, so that storing a
// letter's links costs little beside the letter.
const std::vector<store::DerivedObject>& derived_objects() {
    static const std::vector<store::DerivedObject> objects = {
        {"table", "thread_links",
         "(\n    span INTEGER NOT NULL,\n    link INTEGER NOT NULL,\n    date INTEGER NOT NULL,\n"
         "    letter_id INTEGER NOT NULL,\n    PRIMARY KEY (span, link, date, letter_id)\n) WITHOUT ROWID"},
    };
    return objects;
}

// A letter's rows are read only while a letter of the account (?1) with that
// id and date is stored: the id of a removed letter may be given to a new one.
// The links are read first (CROSS JOIN keeps that order): SQLite would
// otherwise walk all of the account's letters by its index of keys.
constexpr const char* kLinkedLetters = "thread_links t CROSS JOIN messages m ON m.id = t.letter_id AND m.date = t.date";
constexpr const char* kKeyedLetterOfAccount = "m.account_id = ?1 AND m.thread_key IS NOT NULL";

// 64-bit FNV-1a over the parts, each led by its length so that no two lists of
// parts read alike, then MurmurHash3's finaliser.
std::uint64_t hash_parts(std::initializer_list<std::string_view> parts) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto feed = [&](unsigned char c) { h = (h ^ c) * 0x100000001b3ULL; };
    for (std::string_view part : parts) {
        for (std::size_t n = part.size(), i = 0; i < 8; ++i, n >>= 8) feed(static_cast<unsigned char>(n & 0xff));
        for (unsigned char c : part) feed(c);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

ThreadLink thread_link(std::string_view account_id, std::string_view term, std::string_view participant) {
    return {static_cast<std::int64_t>(hash_parts({account_id, term, participant})), !participant.empty()};
}

Result<bool> thread_links_present(store::Connection& conn) {
    return conn.query_row(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'thread_links' AND sql = ?1)",
        {derived_objects().front().stored_sql()}, [](const store::Row& row) { return row.flag(0); });
}

Result<bool> thread_links_current(store::Connection& conn) {
    return store::derived_schema_current(conn, kPrefix, derived_objects());
}

Status remake_thread_links(store::Connection& conn) {
    return store::remake_derived_schema(conn, kPrefix, derived_objects());
}

Status store_thread_links(store::Connection& conn, const std::vector<StoredLink>& links) {
    for (std::size_t start = 0; start < links.size(); start += kListChunk) {
        const std::size_t count = std::min(kListChunk, links.size() - start);
        const std::size_t padded = store::padded_count(count);
        std::vector<store::SqlParam> params;
        params.reserve(padded * 4);
        for (std::size_t i = 0; i < padded; ++i) {
            // A repeated row is ignored as already there.
            const StoredLink& l = links[start + std::min(i, count - 1)];
            params.insert(params.end(),
                          {l.link.dated ? span_of(l.date) : 0, l.link.hash, l.date, l.letter_id});
        }
        VRK_TRY(conn.execute("INSERT OR IGNORE INTO thread_links (span, link, date, letter_id) VALUES " +
                                 store::numbered_rows(1, padded, 4),
                             store::Params(params.data(), params.size())));
    }
    return {};
}

Result<std::vector<std::vector<std::string>>> keys_linked_by(store::Connection& conn, std::string_view account_id,
                                                             const std::vector<ThreadLink>& links) {
    std::vector<std::vector<std::string>> keys(links.size());
    std::unordered_map<std::int64_t, std::vector<std::size_t>> asking;
    for (std::size_t i = 0; i < links.size(); ++i) asking[links[i].hash].push_back(i);
    for (std::size_t start = 0; start < links.size(); start += kListChunk) {
        const std::size_t count = std::min(kListChunk, links.size() - start);
        const std::size_t padded = store::padded_count(count);
        std::vector<store::SqlParam> params = {account_id};
        for (std::size_t i = 0; i < padded; ++i) params.push_back(links[start + std::min(i, count - 1)].hash);
        VRK_TRY_ASSIGN(auto rows,
                       conn.query_rows(std::string("SELECT t.link, m.thread_key FROM ") + kLinkedLetters +
                                           " WHERE t.span = 0 AND t.link IN (" +
                                           store::numbered_placeholders(2, padded) + ") AND " + kKeyedLetterOfAccount,
                                       store::Params(params.data(), params.size()), [](const store::Row& row) {
                                           return std::make_pair(row.integer(0), row.text(1));
                                       }));
        for (auto& [hash, key] : rows)
            for (std::size_t i : asking[hash])
                if (i >= start && i < start + count) keys[i].push_back(key);
    }
    return keys;
}

Result<std::vector<std::optional<std::string>>> keys_linked_between(store::Connection& conn,
                                                                    std::string_view account_id,
                                                                    const std::vector<DatedProbe>& probes) {
    // A range of 30 days lies in two spans at most; each span is looked up by
    // a seek of its own.
    struct SpanProbe {
        std::size_t probe;
        std::int64_t span;
    };
    std::vector<SpanProbe> spans;
    for (std::size_t i = 0; i < probes.size(); ++i)
        for (std::int64_t span = span_of(probes[i].from); span <= span_of(probes[i].to); ++span)
            spans.push_back({i, span});
    std::vector<std::optional<std::string>> keys(probes.size());
    for (std::size_t start = 0; start < spans.size(); start += kListChunk) {
        const std::size_t count = std::min(kListChunk, spans.size() - start);
        const std::size_t padded = store::padded_count(count);
        std::vector<store::SqlParam> params = {account_id};
        for (std::size_t i = 0; i < padded; ++i) {
            const SpanProbe& s = spans[start + std::min(i, count - 1)];
            const DatedProbe& p = probes[s.probe];
            params.insert(params.end(), {static_cast<std::int64_t>(s.probe), s.span, p.link.hash, p.from, p.to});
        }
        VRK_TRY_ASSIGN(
            auto rows,
            conn.query_rows("WITH probe (n, span, link, from_date, to_date) AS (VALUES " +
                                store::numbered_rows(2, padded, 5) + ") SELECT probe.n, (SELECT m.thread_key FROM " +
                                kLinkedLetters +
                                " WHERE t.span = probe.span AND t.link = probe.link AND t.date BETWEEN "
                                "probe.from_date AND probe.to_date AND " +
                                kKeyedLetterOfAccount + " LIMIT 1) FROM probe",
                            store::Params(params.data(), params.size()), [](const store::Row& row) {
                                return std::make_pair(row.integer(0), row.opt_text(1));
                            }));
        for (auto& [n, key] : rows)
            if (key) keys[static_cast<std::size_t>(n)] = std::move(key);
    }
    return keys;
}

}  // namespace vrk::mail
