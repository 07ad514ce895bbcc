/*
 * Runs one fixed SQL statement per function, with the caller's values bound as parameters, and
 * turns the first row into a plain value. Lookups of a single text, number or flag share the small
 * row readers at the top, while those that build a struct or an optional bring their own. The two
 * functions at the end change rows instead of reading them and answer how many were touched.
 * Failures travel back in the Result, so nothing here decides what a missing row means.
 */
#include "core/store/value_lookups.hpp"

#include "core/store/connection.hpp"
#include "core/text/unicode.hpp"

namespace vrk::store {
namespace {

std::string first_text(const Row& r) { return r.text(0); }
std::int64_t first_integer(const Row& r) { return r.integer(0); }
bool first_flag(const Row& r) { return r.flag(0); }

}  // namespace

Result<std::optional<std::string>> person_primary_email(Connection& conn, std::int64_t person_id) {
    // MIN without GROUP BY yields one row even when no address matches, holding NULL, hence the
    // optional read.
    return conn.query_row("SELECT MIN(email) FROM person_emails WHERE person_id = ?1", {person_id},
                          [](const Row& r) { return r.opt_text(0); });
}

Result<std::string> event_sync_id(Connection& conn, std::string_view local_key) {
    return conn.query_row("SELECT sync_id FROM obj_sync_entries WHERE kind='event' AND local_key=?1", {local_key},
                          first_text);
}

Result<std::string> contact_email_by_name(Connection& conn, std::string_view name) {
    // Equal `sent` values have no second sort key, so which of the tied contacts is returned is
    // not fixed.
    return conn.query_row("SELECT email FROM contacts WHERE lower(name) = lower(?1) ORDER BY sent DESC LIMIT 1",
                          {name}, first_text);
}

Result<std::string> task_title(Connection& conn, std::int64_t task_id) {
    return conn.query_row("SELECT title FROM tasks WHERE id=?1", {task_id}, first_text);
}

Result<std::string> thread_senders(Connection& conn, std::string_view account_id, std::string_view thread_key) {
    // Answers one sender, not a list. The inner join drops a message whose mailbox row is absent,
    // and a NULL role is dropped too, because both role tests then yield NULL rather than true.
    return conn.query_row(
        "SELECT lower(m.from_addr) FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id\n"
        "    WHERE m.account_id = ?1 AND m.thread_key = ?2 AND b.role NOT IN ('trash', 'junk') AND b.role NOT LIKE "
        "'shared:%' ORDER BY m.date DESC LIMIT 1",
        {account_id, thread_key}, first_text);
}

Result<TrashLabel> signature_name(Connection& conn, std::string_view signature_id) {
    return conn.query_row("SELECT name FROM signatures WHERE id=?1", {signature_id},
                          [](const Row& r) { return TrashLabel{r.text(0), "подпись", ""}; });
}

Result<TrashLabel> draft_label(Connection& conn, std::string_view draft_id) {
    return conn.query_row("SELECT subject, recipients, COALESCE(account_id,'') FROM drafts WHERE id=?1", {draft_id},
                          [](const Row& r) {
                              std::string subject = r.text(0);
                              const std::string recipients = r.text(1);
                              // A view into `recipients`, which therefore has to stay a named
                              // local until the detail text is built.
                              const std::string_view to = text::trim(recipients);
                              TrashLabel label;
                              // Trimming only decides whether the subject is blank; a subject such
                              // as "  Hi " keeps its spaces in the title.
                              label.title = text::trim(subject).empty() ? "Черновик без темы" : std::move(subject);
                              if (!to.empty()) label.detail = "кому: " + std::string(to);
                              label.account_id = r.text(2);
                              return label;
                          });
}

Result<ProposalSyncState> proposal_sync_state(Connection& conn, std::int64_t proposal_id) {
    // The struct is filled by position, so the column order here must match the field order of
    // ProposalSyncState.
    return conn.query_row("SELECT revision, local_seq, ack_seq FROM proposal_sync_entries WHERE proposal_id=?1",
                          {proposal_id},
                          [](const Row& r) { return ProposalSyncState{r.integer(0), r.integer(1), r.integer(2)}; });
}

Result<bool> message_has_open_alert(Connection& conn, std::int64_t message_id) {
    return conn.query_row("SELECT EXISTS (SELECT 1 FROM alerts WHERE message_id = ?1 AND status = 'open')",
                          {message_id}, first_flag);
}

Result<bool> proposal_is_synced(Connection& conn, std::int64_t proposal_id) {
    // The stored flag is the inverse of the answer: sync_local 0 reads as true. An unknown id is
    // an error, not false.
    return conn.query_row("SELECT sync_local=0 FROM proposals WHERE id=?1", {proposal_id}, first_flag);
}

Result<std::int64_t> contact_last_sent(Connection& conn, std::string_view email) {
    // MAX over no rows is NULL, which COALESCE turns into 0.
    return conn.query_row("SELECT COALESCE(MAX(sent), 0) FROM contacts WHERE email = ?1", {email}, first_integer);
}

Result<std::int64_t> obj_sync_revision(Connection& conn, std::string_view kind, std::string_view local_key) {
    return conn.query_row("SELECT revision FROM obj_sync_entries WHERE kind=?1 AND local_key=?2", {kind, local_key},
                          first_integer);
}

Result<std::uint64_t> purge_event_sync_entry(Connection& conn, std::string_view sync_id) {
    // The row stays, with its counter moved, say, from 4 to 5. There is no test for an entry
    // already purged, so a second call counts another change and answers 1 again.
    return conn.execute(
        "UPDATE obj_sync_entries SET purged=1, local_seq=local_seq+1 WHERE sync_id=?1 AND kind='event'", {sync_id});
}

Result<std::uint64_t> delete_obj_sync_entry(Connection& conn, std::string_view sync_id) {
    // Matches an entry of whatever kind, unlike the purge above, and leaves no row behind to carry
    // a change count.
    return conn.execute("DELETE FROM obj_sync_entries WHERE sync_id=?1", {sync_id});
}

}  // namespace vrk::store
