// The search reads all protocols under the lock and matches them after releasing
// it: protocols are few, and their content is only ever searched here.
#include "core/meeting/protocols_store.hpp"

#include <array>

#include "core/json/strict_parse.hpp"
#include "core/mail/analysis/mail_activity.hpp"
#include "core/mail/parse/json_texts.hpp"
#include "core/store/rows_outside_mail.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"
#include "core/trash/trash_put.hpp"

namespace vrk::meeting {
namespace {

// The parts of a protocol that hold what was said; the rest is bookkeeping.
constexpr std::array<std::string_view, 3> kSearchedKeys = {"protocol", "lines", "agenda"};
// Put between the texts before matching, so that the end of one and the start of the next cannot
// run together into a word that neither holds.
constexpr std::string_view kTextSeparator = " · ";
// Both limits count characters, not bytes. A word found at character 80 gives a snippet that
// starts at character 30 and takes in at most characters 30 to 189.
constexpr std::size_t kSnippetLead = 50;
constexpr std::size_t kSnippetChars = 160;
constexpr std::string_view kEllipsis = "…";

// The row as the delete reads it; the fields stand in the order of that query's columns.
struct StoredProtocol {
    std::string title;
    std::int64_t started_at = 0;
    std::string status;
    std::string account_id;
};

// The title first, then the words of the content; content that is not a JSON
// object contributes nothing.
std::vector<std::string> protocol_texts(const std::string& title, const std::string& data) {
    // The title makes the list non-empty whatever the content is, which snippet_of needs for its
    // front().
    std::vector<std::string> texts{title};
    auto value = json::parse_strict(data);
    if (!value || !value->is_object()) return texts;
    for (auto key : kSearchedKeys) {
        auto it = value->find(std::string(key));
        if (it != value->end()) mail::json_collect_texts(*it, key, texts);
    }
    return texts;
}

// The characters of `text` from character `from`, at most `count` of them.
std::string_view chars_from(std::string_view text, std::size_t from, std::size_t count) {
    // Both cuts go by whole characters, so a multi-byte letter is not split at either end.
    text.remove_prefix(text::prefix_chars(text, from).size());
    return text::prefix_chars(text, count);
}

// Prefers the first text after the title that holds the word; the title, at index 0, is the source
// only when no other text does.
std::string snippet_of(const std::vector<std::string>& texts, const std::string& first_word) {
    const std::string* source = &texts.front();
    for (std::size_t i = 1; i < texts.size(); ++i) {
        if (text::fold(texts[i]).find(first_word) != std::string::npos) {
            source = &texts[i];
            break;
        }
    }
    const std::string folded = text::fold(*source);
    const std::size_t at = folded.find(first_word);
    // Folding may change byte lengths, so the place is carried over to the unfolded text as a
    // count of characters. This holds as long as folding keeps one character for one. A word found
    // nowhere gives 0, the start of the text.
    const std::size_t before = at == std::string::npos ? 0 : text::char_count(std::string_view(folded).substr(0, at));
    // The values are unsigned, so the comparison comes before the subtraction: 30 characters
    // before the word give 0, 80 give 30.
    const std::size_t start = before < kSnippetLead ? 0 : before - kSnippetLead;

    std::string snippet;
    if (start > 0) snippet += kEllipsis;
    snippet += text::trim(chars_from(*source, start, kSnippetChars));
    // With start at 30, a text of 190 characters ends exactly with the snippet and gets no
    // ellipsis; one of 191 does.
    if (text::char_count(*source) > start + kSnippetChars) snippet += kEllipsis;
    return snippet;
}

}  // namespace

// A stored protocol with empty content comes back as an empty string, which differs from the
// nothing of an unknown id.
Result<std::optional<std::string>> protocol_data(store::Store& store, std::int64_t id) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, store::collect_string_rows(*conn, "SELECT data FROM protocols WHERE id = ?1", {id}));
    if (rows.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(rows.front()));
}

Result<std::int64_t> save_protocol(store::Store& store, const ProtocolSave& p, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "INSERT INTO protocols (account_id, room_id, call_id, title, started_at, status, data, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) "
        "ON CONFLICT(call_id) DO UPDATE SET title = excluded.title, data = excluded.data, "
        "updated_at = excluded.updated_at, "
        "status = CASE WHEN protocols.status = 'sent' THEN 'sent' ELSE excluded.status END",
        {p.account_id, p.room_id, p.call_id, p.title, p.started_at, p.status, p.data, now}));
    // A save that updated an existing row inserted none, so the id is looked up by call rather
    // than taken from the last insert. The lock is still held from the statement above.
    return conn->query_row("SELECT id FROM protocols WHERE call_id = ?1", {p.call_id},
                           [](const store::Row& r) { return r.integer(0); });
}

Status delete_protocol_to_trash(store::Store& store, std::int64_t id, std::int64_t now) {
    auto conn = store.lock();
    // Filing and deleting share one transaction: a failed delete must not leave
    // a trash item whose restore would duplicate a protocol that still exists.
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    // Read inside the transaction, so that the trash item's title and detail describe the very row
    // that is deleted.
    VRK_TRY_ASSIGN(auto rows,
                   conn->query_rows("SELECT title, started_at, status, account_id FROM protocols WHERE id = ?1", {id},
                                    [](const store::Row& r) {
                                        return StoredProtocol{r.text(0), r.integer(1), r.text(2), r.text(3)};
                                    }));
    // With an unknown id nothing is filed, the delete below matches no row and the commit is
    // empty.
    if (!rows.empty()) {
        const StoredProtocol& p = rows.front();
        const std::string detail =
            mail::format_ddmmyyyy(p.started_at) + (p.status == "sent" ? " · разослан" : " · черновик");
        // Comes before the delete, while the row named by this table and condition still exists.
        VRK_TRY(
            trash::trash_put(*conn, "protocol", p.title, detail, p.account_id, {{"protocols", "id = ?1", {id}}}, now));
    }
    VRK_TRY(conn->execute("DELETE FROM protocols WHERE id = ?1", {id}));
    return tx.commit();
}

Result<std::vector<ProtocolHit>> search_protocols(store::Store& store, std::string_view query) {
    // The words are folded like the texts below, so both sides compare alike. They match as
    // substrings: "план" also finds "планы".
    const std::vector<std::string> words = text::split_words_folded(query).collect();
    std::vector<ProtocolHit> hits;
    if (words.empty()) return hits;

    std::vector<store::IdTextPair> protocols;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(protocols, conn->query_rows(store::kProtocolDigestQuery, {}, store::IdTextPair::from_row));
    }
    for (const auto& protocol : protocols) {
        // The title and the content, in this order.
        const std::vector<std::string> texts = protocol_texts(protocol.first, protocol.second);
        std::string joined;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) joined += kTextSeparator;
            joined += texts[i];
        }
        const std::string folded = text::fold(joined);
        // The words may be spread over different texts, one in the title and another in the lines;
        // the snippet shows only the first word's place.
        bool all = true;
        for (const auto& word : words) all = all && folded.find(word) != std::string::npos;
        if (all) hits.push_back({protocol.id, snippet_of(texts, words.front())});
    }
    return hits;
}

}  // namespace vrk::meeting
