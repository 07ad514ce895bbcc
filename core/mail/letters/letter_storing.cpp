#include "core/mail/letters/letter_storing.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/mail/parse/letter_class.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/mail/letters/thread_keys.hpp"
#include "core/mail/letters/thread_links.hpp"
#include "core/store/index_words.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lists.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr std::size_t kSnippetChars = 160;

constexpr std::string_view kInsertColumns =
    "INSERT OR IGNORE INTO messages (account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, "
    "subject, date, snippet, body_text, attachments, seen, body_html, size, full_loaded, thread_key, cc_addrs, "
    "refs, ics, class) VALUES ";
constexpr int kColumns = 21;
constexpr std::string_view kRowPlaceholders = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Letters stored by one statement; 50 is the batch the synchronisation hands over.
constexpr std::size_t kRunLetters = 50;
// The texts of a letter whose words may be split where it is parsed, in the
// order of ParsedLetter::index_words.
constexpr std::size_t kSplitTexts = 4;

// A letter the user moved here shows up on the server under a new uid; the
// local row takes that uid and keeps its key, class, bodies and read mark.
// A uid the folder already holds (a letter fetched again) is not taken: the
// folder's key would refuse it and with it the whole batch.
constexpr std::string_view kClaimLocalCopy =
    "UPDATE messages SET uid = ?3 WHERE id = (SELECT id FROM messages WHERE mailbox_id = ?1 AND "
    "uid <= 0 AND "
    "message_id = ?2 LIMIT 1) AND NOT EXISTS (SELECT 1 FROM messages WHERE mailbox_id = ?1 AND uid = ?3)";

std::string joined_refs(const std::vector<std::string>& refs) {
    std::string out;
    for (const auto& ref : refs) {
        if (!out.empty()) out.push_back(' ');
        out += ref;
    }
    return out;
}

std::string stored_class(const ParsedLetter& letter) {
    if (!letter.letter_class.empty()) return letter.letter_class;
    return std::string(classify_letter(
        letter.from_addr, letter.from_name, letter.subject, letter.body_text,
        letter.body_html ? std::optional<std::string_view>(*letter.body_html) : std::nullopt));
}

// The values of one row, owned, so that the bound views live until the
// statement has run.
struct LetterRow {
    const ParsedLetter* letter;
    std::string from_addr;
    std::string snippet;
    std::string attachments;
    std::string refs;
    std::string letter_class;
};

// Which of the batch's uids the folder holds already (letters fetched again).
Result<std::unordered_set<std::uint32_t>> uids_held(store::Connection& conn, std::int64_t mailbox_id,
                                                    const std::vector<ParsedLetter>& letters) {
    std::unordered_set<std::uint32_t> held;
    if (letters.empty()) return held;
    const std::size_t padded = store::padded_count(letters.size());
    std::vector<store::SqlParam> params = {mailbox_id};
    for (std::size_t i = 0; i < padded; ++i) params.push_back(letters[std::min(i, letters.size() - 1)].uid);
    VRK_TRY_ASSIGN(auto uids,
                   conn.query_rows("SELECT uid FROM messages WHERE mailbox_id = ?1 AND uid IN (" +
                                       store::numbered_placeholders(2, padded) + ")",
                                   store::Params(params.data(), params.size()),
                                   [](const store::Row& row) { return row.integer(0); }));
    for (const std::int64_t uid : uids) held.insert(static_cast<std::uint32_t>(uid));
    return held;
}

// Stores letters new to the folder, each under a uid of its own, with the
// thread keys they take together (joining the stored conversations they link)
// and their thread links. Answers the rows inserted.
//
// The letters go in runs, one statement each. Stored one statement each, every
// letter made the full-text index write a segment of its own (SQLite opens a
// savepoint for each statement that fires triggers, and the index writes what
// it holds at every savepoint) and kept its own undo of the pages it touched;
// a run of letters is one segment and one undo.
Result<std::uint64_t> store_new_letters(store::Connection& conn, std::string_view account_id,
                                        std::int64_t mailbox_id, const std::vector<const ParsedLetter*>& letters) {
    if (letters.empty()) return std::uint64_t{0};
    VRK_TRY_ASSIGN(const auto plan, plan_threads(conn, account_id, letters, true));
    VRK_TRY(join_threads(conn, account_id, plan));
    std::uint64_t stored = 0;
    for (std::size_t start = 0; start < letters.size(); start += kRunLetters) {
        const std::size_t end = std::min(letters.size(), start + kRunLetters);
        std::vector<LetterRow> rows;
        rows.reserve(end - start);
        std::unordered_map<std::uint32_t, std::size_t> by_uid;
        for (std::size_t i = start; i < end; ++i) {
            const ParsedLetter& l = *letters[i];
            rows.push_back({&l, text::to_lower(l.from_addr), letter_snippet(l.body_text),
                            AttachmentInfo::list_to_json(l.attachments), joined_refs(l.refs), stored_class(l)});
            by_uid.emplace(l.uid, i);
        }
        // The index takes the words split where the letters were parsed.
        store::PresplitWords presplit;
        for (const LetterRow& row : rows) {
            const ParsedLetter& l = *row.letter;
            if (l.index_words.size() != kSplitTexts) continue;
            presplit.add(l.subject, l.index_words[0]);
            presplit.add(l.body_text, l.index_words[1]);
            presplit.add(l.from_name, l.index_words[2]);
            presplit.add(l.to_addrs, l.index_words[3]);
        }
        std::string sql(kInsertColumns);
        std::vector<store::SqlParam> params;
        params.reserve(rows.size() * kColumns);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const LetterRow& row = rows[i];
            const ParsedLetter& l = *row.letter;
            if (i) sql += ", ";
            sql += kRowPlaceholders;
            params.insert(params.end(),
                          {account_id, mailbox_id, l.uid, l.message_id, l.from_name, row.from_addr, l.to_addrs,
                           l.subject, l.date, row.snippet, l.body_text, row.attachments, l.seen ? 1 : 0, l.body_html,
                           l.size, l.full_loaded ? 1 : 0, plan.keys[start + i], l.cc_addrs, row.refs, l.ics,
                           row.letter_class});
        }
        // The new rows come back in no particular order; each letter's uid is
        // its own in the run.
        sql += " RETURNING id, uid";
        VRK_TRY_ASSIGN(auto inserted,
                       conn.query_rows(sql, store::Params(params.data(), params.size()), [](const store::Row& row) {
                           return std::make_pair(row.integer(0), row.u32(1));
                       }));
        std::vector<StoredLink> links;
        for (const auto& [id, uid] : inserted) {
            const std::size_t i = by_uid.at(uid);
            for (const ThreadLink& link : plan.links[i]) links.push_back({id, letters[i]->date, link});
        }
        VRK_TRY(store_thread_links(conn, links));
        stored += inserted.size();
    }
    return stored;
}

}  // namespace

void split_index_words(ParsedLetter& letter) {
    letter.index_words.clear();
    for (const std::string* text : {&letter.subject, &letter.body_text, &letter.from_name, &letter.to_addrs}) {
        auto words = store::split_index_words(*text);
        if (!words) {
            // Storing splits them itself.
            letter.index_words.clear();
            return;
        }
        letter.index_words.push_back(std::move(*words));
    }
}

std::string letter_snippet(std::string_view text) {
    std::string joined;
    // Words past the cut are never shown; long bodies stop being read here.
    for_each_white_space_word(text, [&](std::string_view word) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
        return joined.size() < kSnippetChars * 4;
    });
    return std::string(text::prefix_chars(joined, kSnippetChars));
}

Result<std::uint64_t> insert_messages(store::Store& store, std::string_view account_id,
                                      std::int64_t mailbox_id,
                                      const std::vector<ParsedLetter>& letters) {
    auto conn = store.lock();
    VRK_TRY(thread_links_kept(store, *conn));
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    // Most folders hold no local-only letter; then no claim can succeed and the
    // batch is spared a statement per letter. Only a letter stored under uid 0
    // could become one during the batch.
    VRK_TRY_ASSIGN(
        bool may_claim,
        conn->query_row("SELECT EXISTS (SELECT 1 FROM messages WHERE mailbox_id = ?1 "
                        "AND uid <= 0)",
                        {mailbox_id}, [](const store::Row& row) { return row.flag(0); }));
    std::uint64_t stored = 0;
    // A (folder, uid) stored already, or taken earlier in the batch, is skipped.
    VRK_TRY_ASSIGN(auto taken, uids_held(*conn, mailbox_id, letters));
    // Letters waiting to be stored together: their thread keys are decided
    // together, so that letters of one batch find each other.
    std::vector<const ParsedLetter*> waiting;
    auto store_waiting = [&]() -> Status {
        VRK_TRY_ASSIGN(auto inserted, store_new_letters(*conn, account_id, mailbox_id, waiting));
        stored += inserted;
        waiting.clear();
        return {};
    };
    for (const auto& letter : letters) {
        if (!taken.insert(letter.uid).second) continue;
        if (may_claim && letter.message_id && !letter.message_id->empty()) {
            VRK_TRY_ASSIGN(
                auto claimed,
                conn->execute(kClaimLocalCopy, {mailbox_id, *letter.message_id, letter.uid}));
            if (claimed == 1) {
                ++stored;
                continue;
            }
        }
        if (letter.uid != 0) {
            waiting.push_back(&letter);
            continue;
        }
        // A letter under uid 0 becomes a local-only row that later letters may
        // claim: it is stored on its own, to know whether it was.
        VRK_TRY(store_waiting());
        waiting.push_back(&letter);
        const std::uint64_t before = stored;
        VRK_TRY(store_waiting());
        if (stored > before) may_claim = true;
    }
    VRK_TRY(store_waiting());
    VRK_TRY(tx.commit());
    return stored;
}

Status store_full_body(store::Store& store, std::int64_t letter_id, const ParsedLetter& letter) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "UPDATE messages SET body_text = ?2, body_html = ?3, attachments = ?4, snippet = ?5, "
        "full_loaded = 1, ics = COALESCE(?6, ics) WHERE id = ?1",
        {letter_id, letter.body_text, letter.body_html,
         AttachmentInfo::list_to_json(letter.attachments), letter_snippet(letter.body_text),
         letter.ics}));
    return {};
}

}  // namespace vrk::mail
