/*
 * Keeps the account rows of the store and the server settings tied to them through SQL run on a
 * locked connection. Functions that take the Store lock it themselves, while account_id_by_email
 * works on a connection the caller has already locked. Deleting an account is the one change that
 * spans several tables, so it runs in a transaction and clears the store's caches afterwards. A
 * failed statement ends the function early with its error.
 */
#include "core/mail/accounts/accounts.hpp"

#include <array>

#include "core/mail/letters/mail_rows.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::mail {
namespace {

// The tables, besides the mail tables the schema cascades from accounts, that
// keep rows of an account. Tasks and meeting protocols are not among them:
// they stay with the user when a mailbox goes.
constexpr std::array<std::string_view, 16> kAccountTables = {
    "account_servers", "shared_boxes",   "drafts",
    "event_files",     "events",         "proposals",
    "scheduled",       "deleted_events", "caldav_calendars",
    "caldav",          "directory",      "dossier_members",
    "trash",           "book",           "book_links",
    "book_dossier",
};

}  // namespace

// One upsert covers both cases. On a known id only email and label are overwritten, so the
// provider and time passed in are ignored and the account keeps its place in a list ordered by
// created_at.
Status insert_account(store::Store& store, std::string_view id, MailProvider provider,
                      std::string_view email, std::string_view label, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "INSERT INTO accounts (id, provider, email, label, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(id) DO UPDATE SET email = excluded.email, label = excluded.label",
        {id, mail_provider_name(provider), email, label, now}));
    return {};
}

Status insert_account(store::Store& store, std::string_view id, MailProvider provider,
                      std::string_view email, std::string_view label) {
    return insert_account(store, id, provider, email, label, time::unix_seconds_now());
}

Status set_account_label(store::Store& store, std::string_view id, std::string_view label) {
    auto conn = store.lock();
    // An UPDATE that matches no row is still a success in SQL, so the caller cannot tell an
    // unknown id from a stored label.
    VRK_TRY(conn->execute("UPDATE accounts SET label = ?2 WHERE id = ?1", {id, text::trim(label)}));
    return {};
}

Status set_sender_name(store::Store& store, std::string_view id, std::string_view name) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE accounts SET sender_name = ?2 WHERE id = ?1",
                          {id, text::trim(name)}));
    return {};
}

Status set_sync_status(store::Store& store, std::string_view id,
                       std::optional<std::string_view> error, std::int64_t now) {
    auto conn = store.lock();
    // Both columns are written on every run, so a run without an error also wipes the message left
    // by an earlier failure.
    VRK_TRY(conn->execute("UPDATE accounts SET last_sync_at = ?2, last_error = ?3 WHERE id = ?1",
                          {id, now, error}));
    return {};
}

Status set_sync_status(store::Store& store, std::string_view id,
                       std::optional<std::string_view> error) {
    return set_sync_status(store, id, error, time::unix_seconds_now());
}

Status delete_account(store::Store& store, std::string_view id) {
    {
        // The block ends the life of the transaction and then of the connection lock before the
        // caches are cleared below.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
        // A new table with an account_id column has to be listed in kAccountTables or cascade from
        // accounts, otherwise its rows outlive the account.
        for (std::string_view table : kAccountTables) {
            // The table names are this file's constants; only the id is bound.
            VRK_TRY(conn->execute("DELETE FROM " + std::string(table) + " WHERE account_id = ?1",
                                  {id}));
        }
        // Folders, letters (with their alerts, first-seen requisites and
        // embeddings), server settings and shared boxes follow by cascade.
        VRK_TRY(conn->execute("DELETE FROM accounts WHERE id = ?1", {id}));
        // A failure in any delete above returns before this point, so nothing is committed and the
        // caches are left alone.
        VRK_TRY(tx.commit());
    }
    store.clear_store_cache();
    return {};
}

Status save_account_servers(store::Store& store, std::string_view id, const Servers& servers) {
    auto conn = store.lock();
    // The conflict target is account_id, so an account has one settings row, and saving again
    // replaces all five settings at once.
    VRK_TRY(
        conn->execute("INSERT INTO account_servers (account_id, imap_host, imap_port, smtp_host, "
                      "smtp_port, caldav) VALUES (?1, ?2, "
                      "?3, ?4, ?5, ?6) ON CONFLICT(account_id) DO UPDATE SET imap_host = "
                      "excluded.imap_host, imap_port = "
                      "excluded.imap_port, smtp_host = excluded.smtp_host, smtp_port = "
                      "excluded.smtp_port, caldav = excluded.caldav",
                      {id, servers.imap_host, servers.imap_port, servers.smtp_host,
                       servers.smtp_port, servers.caldav}));
    return {};
}

Result<std::vector<AccountServers>> account_servers_all(store::Store& store) {
    std::vector<AccountServerRow> rows;
    {
        // The lock is held only while the rows are read; building the result needs no database.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows,
                       conn->query_rows(AccountServerRow::kSql, {}, AccountServerRow::from_row));
    }
    std::vector<AccountServers> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        out.push_back({std::move(row.account_id), std::move(row.email),
                       Servers{std::move(row.imap_host), row.imap_port, std::move(row.smtp_host),
                               row.smtp_port, std::move(row.caldav)}});
    }
    return out;
}

// Only the first colon splits, so "a:b:c@d" gives "b:c@d", and an id such as "imap:box" gives an
// empty string because no "@" is left.
std::string email_after_colon(std::string_view account_id) {
    std::string_view id = text::trim(account_id);
    if (const auto colon = id.find(':'); colon != std::string_view::npos) id = id.substr(colon + 1);
    const std::string address = text::to_lower(text::trim(id));
    return address.find('@') == std::string::npos ? std::string() : address;
}

Result<std::optional<std::string>> account_id_by_email(store::Connection& conn,
                                                       std::string_view email) {
    if (email.empty()) return std::optional<std::string>();
    // SQLite's lower() folds ASCII letters only, so a stored address with
    // capitals outside ASCII is not matched.
    VRK_TRY_ASSIGN(
        auto ids,
        store::collect_string_rows(
            conn, "SELECT id FROM accounts WHERE lower(email)=?1 ORDER BY created_at, id LIMIT 1",
            {text::to_lower(email)}));
    if (ids.empty()) return std::optional<std::string>();
    // LIMIT 1 leaves at most one id. When several accounts share the address, the earliest
    // created_at wins, and the smaller id breaks a tie, so the answer is stable between calls.
    return std::optional<std::string>(std::move(ids.front()));
}

}  // namespace vrk::mail
