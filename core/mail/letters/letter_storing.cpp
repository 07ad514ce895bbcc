#include "core/mail/letters/letter_storing.hpp"

#include <unordered_set>

#include "core/mail/parse/letter_class.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/mail/letters/thread_keys.hpp"
#include "core/store/store.hpp"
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
    std::string thread_key;
    std::string from_addr;
    std::string snippet;
    std::string attachments;
    std::string refs;
    std::string letter_class;
};

// Letters waiting to be stored by one statement. Stored one statement each,
// every letter made the full-text index write a segment of its own (SQLite
// opens a savepoint for each statement that fires triggers, and the index
// writes what it holds at every savepoint) and kept its own undo of the pages
// it touched; a run of letters is one segment and one undo.
//
// A letter's thread key is decided against the stored letters. A letter that
// would find a waiting one (it names one in its refs, or its subject looks
// among keys one of them has) ends the run first, so every key is the one it
// gets when the letters are stored one by one.
class LetterRun {
public:
    bool full() const { return rows_.size() >= kRunLetters; }

    bool would_find_a_waiting_letter(const ParsedLetter& letter) const {
        for (const auto& ref : letter.refs)
            if (message_ids_.contains(ref)) return true;
        if (auto prefix = subject_key_prefix(letter))
            for (const auto& row : rows_)
                if (key_under_subject_prefix(row.thread_key, *prefix)) return true;
        return false;
    }

    void add(const ParsedLetter& letter, std::string thread_key) {
        if (letter.message_id) message_ids_.insert(*letter.message_id);
        rows_.push_back({&letter, std::move(thread_key), text::to_lower(letter.from_addr),
                         letter_snippet(letter.body_text), AttachmentInfo::list_to_json(letter.attachments),
                         joined_refs(letter.refs), stored_class(letter)});
    }

    // Stores the waiting letters and answers how many became rows (a
    // (folder, uid) already stored is skipped).
    Result<std::uint64_t> store(store::Connection& conn, std::string_view account_id, std::int64_t mailbox_id) {
        if (rows_.empty()) return std::uint64_t{0};
        std::string sql(kInsertColumns);
        std::vector<store::SqlParam> params;
        params.reserve(rows_.size() * kColumns);
        for (const LetterRow& row : rows_) {
            const ParsedLetter& l = *row.letter;
            if (!params.empty()) sql += ", ";
            sql += kRowPlaceholders;
            params.insert(params.end(),
                          {account_id, mailbox_id, l.uid, l.message_id, l.from_name, row.from_addr, l.to_addrs,
                           l.subject, l.date, row.snippet, l.body_text, row.attachments, l.seen ? 1 : 0, l.body_html,
                           l.size, l.full_loaded ? 1 : 0, row.thread_key, l.cc_addrs, row.refs, l.ics,
                           row.letter_class});
        }
        auto stored = conn.execute(sql, store::Params(params.data(), params.size()));
        rows_.clear();
        message_ids_.clear();
        return stored;
    }

private:
    std::vector<LetterRow> rows_;
    std::unordered_set<std::string> message_ids_;
};

}  // namespace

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
    LetterRun run;
    auto store_run = [&]() -> Status {
        VRK_TRY_ASSIGN(auto inserted, run.store(*conn, account_id, mailbox_id));
        stored += inserted;
        return {};
    };
    for (const auto& letter : letters) {
        if (may_claim && letter.message_id && !letter.message_id->empty()) {
            // A claim sees every letter stored before it.
            VRK_TRY(store_run());
            VRK_TRY_ASSIGN(
                auto claimed,
                conn->execute(kClaimLocalCopy, {mailbox_id, *letter.message_id, letter.uid}));
            if (claimed == 1) {
                ++stored;
                continue;
            }
        }
        if (run.full() || run.would_find_a_waiting_letter(letter)) VRK_TRY(store_run());
        // The key is decided inside the transaction, so a reply finds a letter
        // stored a moment earlier in the same batch.
        VRK_TRY_ASSIGN(auto thread_key, assign_thread_keys(*conn, account_id, letter));
        if (letter.uid != 0) {
            run.add(letter, std::move(thread_key));
            continue;
        }
        // A letter under uid 0 becomes a local-only row that later letters may
        // claim: it is stored on its own, to know whether it was.
        VRK_TRY(store_run());
        run.add(letter, std::move(thread_key));
        const std::uint64_t before = stored;
        VRK_TRY(store_run());
        if (stored > before) may_claim = true;
    }
    VRK_TRY(store_run());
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
