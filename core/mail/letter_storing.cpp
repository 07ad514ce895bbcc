/*
 * Writes parsed letters into the messages table and replaces the bodies of letters already there.
 * A batch runs under one hold of the store lock and in one transaction: a letter first tries to
 * take over a local row with the same message id, and otherwise gets a row of its own, with thread
 * key, snippet and class worked out on the way. An error in any step returns before the commit.
 * New rows and later full bodies get their preview from the same function, so both are cut alike.
 */
#include "core/mail/letter_storing.hpp"

#include "core/mail/parse/letter_class.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/mail/thread_keys.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr std::size_t kSnippetChars = 160;

// A row that hits a uniqueness constraint is skipped and counted as 0 instead of ending the batch
// with an error. Values are bound by position, so the column list, the placeholders and the list
// in insert_letter must change together.
constexpr std::string_view kInsertLetter =
    "INSERT OR IGNORE INTO messages (account_id, mailbox_id, uid, message_id, from_name, "
    "from_addr, to_addrs, "
    "subject, date, snippet, body_text, attachments, seen, body_html, size, full_loaded, "
    "thread_key, cc_addrs, refs, "
    "ics, class) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19, ?20, "
    "?21)";

// A letter the user moved here shows up on the server under a new uid; the
// local row takes that uid and keeps its key, class, bodies and read mark.
constexpr std::string_view kClaimLocalCopy =
    "UPDATE messages SET uid = ?3 WHERE id = (SELECT id FROM messages WHERE mailbox_id = ?1 AND "
    "uid <= 0 AND "
    "message_id = ?2 LIMIT 1)";

std::string joined_refs(const std::vector<std::string>& refs) {
    std::string out;
    for (const auto& ref : refs) {
        if (!out.empty()) out.push_back(' ');
        out += ref;
    }
    return out;
}

std::string stored_class(const ParsedLetter& letter) {
    // A class the letter already carries wins; the classifier runs only when it is empty.
    if (!letter.letter_class.empty()) return letter.letter_class;
    return std::string(classify_letter(
        letter.from_addr, letter.from_name, letter.subject, letter.body_text,
        letter.body_html ? std::optional<std::string_view>(*letter.body_html) : std::nullopt));
}

Result<std::uint64_t> insert_letter(store::Connection& conn, std::string_view account_id,
                                    std::int64_t mailbox_id, const ParsedLetter& letter) {
    VRK_TRY_ASSIGN(std::string thread_key, assign_thread_keys(conn, account_id, letter));
    // The sender address is stored in lower case because list_conditions compares m.from_addr with
    // a folded address by plain equality; a mixed-case row would not be found by sender.
    return conn.execute(kInsertLetter, {account_id,
                                        mailbox_id,
                                        letter.uid,
                                        letter.message_id,
                                        letter.from_name,
                                        text::to_lower(letter.from_addr),
                                        letter.to_addrs,
                                        letter.subject,
                                        letter.date,
                                        letter_snippet(letter.body_text),
                                        letter.body_text,
                                        AttachmentInfo::list_to_json(letter.attachments),
                                        letter.seen ? 1 : 0,
                                        letter.body_html,
                                        letter.size,
                                        letter.full_loaded ? 1 : 0,
                                        thread_key,
                                        letter.cc_addrs,
                                        joined_refs(letter.refs),
                                        letter.ics,
                                        stored_class(letter)});
}

}  // namespace

// Line breaks and runs of blanks become single spaces, so the preview is one line; a text without
// words gives an empty one.
std::string letter_snippet(std::string_view text) {
    std::string joined;
    // Words past the cut are never shown; long bodies stop being read here.
    for_each_white_space_word(text, [&](std::string_view word) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
        // Returning false ends the walk. The size is in bytes: 160 characters of at most four
        // UTF-8 bytes fit in 640, so enough text is gathered for any script. With five-letter
        // ASCII words the walk stops after the 107th, at 641 bytes.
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
    // Counts claimed and inserted letters, not ignored ones: one claimed, three inserted and one
    // ignored give 4.
    std::uint64_t stored = 0;
    for (const auto& letter : letters) {
        if (may_claim && letter.message_id && !letter.message_id->empty()) {
            VRK_TRY_ASSIGN(
                auto claimed,
                conn->execute(kClaimLocalCopy, {mailbox_id, *letter.message_id, letter.uid}));
            // The statement updates at most one row. At 0 no local copy matched, and the letter
            // goes on to the insert.
            if (claimed == 1) {
                ++stored;
                continue;
            }
        }
        // The key is decided inside the transaction, so a reply finds a letter
        // stored a moment earlier in the same batch.
        VRK_TRY_ASSIGN(auto inserted, insert_letter(*conn, account_id, mailbox_id, letter));
        stored += inserted;
        if (inserted == 1 && letter.uid == 0) may_claim = true;
    }
    VRK_TRY(tx.commit());
    return stored;
}

Status store_full_body(store::Store& store, std::int64_t letter_id, const ParsedLetter& letter) {
    auto conn = store.lock();
    // A letter without ics keeps the stored value, while body_html is overwritten even with null.
    // Thread key, class and read mark stay as they were, and an id without a row changes nothing
    // yet still returns success.
    VRK_TRY(conn->execute(
        "UPDATE messages SET body_text = ?2, body_html = ?3, attachments = ?4, snippet = ?5, "
        "full_loaded = 1, ics = COALESCE(?6, ics) WHERE id = ?1",
        {letter_id, letter.body_text, letter.body_html,
         AttachmentInfo::list_to_json(letter.attachments), letter_snippet(letter.body_text),
         letter.ics}));
    return {};
}

}  // namespace vrk::mail
