#include "core/mail/accounts/accounts_list.hpp"

#include "core/json/writer.hpp"
#include "core/mail/letters/list_indexes.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

// A letter being moved (pending set) and the inbox of a shared mailbox
// (role "shared:…") count in neither figure. The counts go through the
// account's inbox folders so that each is a range of the folder-state index.
constexpr std::string_view kAccountsQuery =
    "SELECT a.id, a.provider, a.email, a.label,\n"
    "(SELECT COUNT(*) FROM mailboxes b JOIN messages m ON m.mailbox_id = b.id "
    "WHERE b.account_id = a.id AND b.role = 'inbox' AND m.pending IS NULL AND m.seen = 0),\n"
    "(SELECT COUNT(*) FROM mailboxes b JOIN messages m ON m.mailbox_id = b.id "
    "WHERE b.account_id = a.id AND b.role = 'inbox' AND m.pending IS NULL),\n"
    "(SELECT COALESCE(SUM(remote_total), 0) FROM mailboxes b WHERE b.account_id = a.id AND b.role = 'inbox'),\n"
    "a.last_sync_at, a.last_error, a.sender_name FROM accounts a ORDER BY a.created_at";

}  // namespace

void write_json(json::Writer& w, const AccountSummary& a) {
    w.begin_object()
        .field("id", a.id)
        .field("provider", mail_provider_name(a.provider))
        .field("email", a.email)
        .field("label", a.label)
        .field("unread", a.unread)
        .field("stored", a.stored)
        .field("remoteTotal", a.remote_total)
        .field("lastSyncAt", a.last_sync_at)
        .field("lastError", a.last_error)
        .field("senderName", a.sender_name)
        .end_object();
}

Result<std::vector<AccountSummary>> list_accounts(store::Store& store) {
    auto conn = store.lock();
    list_indexes_ready(store, *conn);  // without them the same counts, letter by letter
    return conn->query_rows(kAccountsQuery, {}, [](const store::Row& row) {
        AccountSummary a;
        a.id = row.text(0);
        a.provider = mail_provider_from_text(row.text(1));
        a.email = row.text(2);
        a.label = row.text(3);
        a.unread = row.integer(4);
        a.stored = row.integer(5);
        a.remote_total = row.integer(6);
        a.last_sync_at = row.opt_integer(7);
        a.last_error = row.opt_text(8);
        a.sender_name = row.text(9);
        return a;
    });
}

Result<AccountSummary> find_account(store::Store& store, std::string_view account_id) {
    VRK_TRY_ASSIGN(std::vector<AccountSummary> accounts, list_accounts(store));
    for (auto& account : accounts)
        if (account.id == account_id) return std::move(account);
    return CoreError::not_found(std::string(account_id));
}

}  // namespace vrk::mail
