/*
 * Finds single letters by message identifier or row id, reads their text and sets their read mark.
 * Both searches by identifier go through one helper, which accepts the identifier with or without
 * angle brackets and reports no match as an empty optional, not an error. Functions given a Store
 * take its lock themselves, while message_id_of works on a connection its caller already has.
 */
#include "core/mail/letters/letter_lookups.hpp"

#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::mail {

namespace {

// The identifier without blanks and without every "<" before and ">" after it.
std::string_view bare_message_id(std::string_view message_id) {
    // Blanks go first, so only outer ones are removed: " <<abc>> " gives "abc", but "< abc >"
    // keeps its inner blanks. The result is a view into the argument, which must outlive it.
    std::string_view bare = text::trim(message_id);
    while (!bare.empty() && bare.front() == '<') bare.remove_prefix(1);
    while (!bare.empty() && bare.back() == '>') bare.remove_suffix(1);
    return bare;
}

// The first id the statement finds for the bare identifier (?1) and its
// bracketed form (?2); none when it finds nothing or the identifier is empty.
Result<std::optional<std::int64_t>> first_letter_by_message_id(store::Store& store, std::string_view message_id,
                                                                std::string_view sql) {
    const std::string_view bare = bare_message_id(message_id);
    // Without this return an empty identifier would search for "" and "<>" and could match
    // unrelated letters.
    if (bare.empty()) return std::optional<std::int64_t>();
    const std::string bracketed = "<" + std::string(bare) + ">";

    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto ids, conn->query_rows(sql, {bare, bracketed},
                                              [](const store::Row& row) { return row.integer(0); }));
    if (ids.empty()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(ids.front());
}

}  // namespace

// Letters being moved and those in trash or junk are passed over. An inbox copy comes before newer
// ones elsewhere: dated 100 in the inbox, it beats one dated 200 in another folder.
Result<std::optional<std::int64_t>> message_by_message_id(store::Store& store,
                                                          std::string_view message_id) {
    return first_letter_by_message_id(store, message_id,
                                      "SELECT m.id FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
                                      "WHERE m.pending IS NULL AND (m.message_id = ?1 OR m.message_id = ?2) "
                                      "AND b.role NOT IN ('trash', 'junk') ORDER BY (b.role = 'inbox') DESC, "
                                      "m.date DESC LIMIT 1");
}

// Unlike message_by_message_id this looks in every folder, letters being moved included, and takes
// the newest by date.
Result<std::optional<std::int64_t>> message_by_message_ids(store::Store& store, std::string_view message_id) {
    return first_letter_by_message_id(
        store, message_id, "SELECT id FROM messages WHERE message_id IN (?1, ?2) ORDER BY date DESC LIMIT 1");
}

// A failed read and a null message id both come back as nullopt, so callers cannot tell them
// apart.
std::optional<std::string> message_id_of(store::Connection& conn, std::int64_t letter_id) {
    auto found = conn.query_row("SELECT message_id FROM messages WHERE id = ?1", {letter_id},
                                [](const store::Row& row) { return row.opt_text(0); });
    if (!found) return std::nullopt;
    return std::move(*found);
}

Result<LetterOwnText> message_body_by_id(store::Store& store, std::int64_t letter_id) {
    LetterOwnText letter;
    {
        // The block ends the hold on the store before the quoted tail is stripped, which needs
        // only the copied text.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(letter,
                       conn->query_row("SELECT message_id, body_text FROM messages WHERE id = ?1",
                                       {letter_id}, [](const store::Row& row) {
                                           return LetterOwnText{row.opt_text(0).value_or(""),
                                                                row.opt_text(1).value_or("")};
                                       }));
    }
    letter.body = writer::strip_quoted_tail(letter.body);
    return letter;
}

Result<std::optional<LetterLocation>> set_seen(store::Store& store, std::int64_t letter_id, bool seen) {
    {
        auto conn = store.lock();
        VRK_TRY(conn->execute("UPDATE messages SET seen = ?2 WHERE id = ?1",
                              {letter_id, seen ? 1 : 0}));
    }
    // The guard above ended with its block, so this is a second hold, and the row is read as it
    // stands now.
    auto conn = store.lock();
    return conn->query_row(
        "SELECT m.account_id, b.name, m.uid FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE m.id = ?1",
        {letter_id}, [](const store::Row& row) -> std::optional<LetterLocation> {
            // A uid below 1 marks a local-only letter with no place on the server to report; the
            // read mark set above stays.
            if (row.integer(2) < 1) return std::nullopt;
            return LetterLocation{row.text(0), row.text(1), row.u32(2)};
        });
}

// Sets the same mark as set_seen with true, but skips looking up the location.
Status mark_seen(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE messages SET seen = 1 WHERE id = ?1", {letter_id}));
    return {};
}

}  // namespace vrk::mail
