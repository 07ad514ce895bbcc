// The list of mail accounts with the figures the mailbox list shows (inbox
// unread and stored counts, the server's count, the last sync and its error).
// Adding, changing and deleting accounts is not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::mail {

struct AccountSummary {
    std::string id;
    MailProvider provider = MailProvider::Demo;
    std::string email;
    std::string label;
    std::int64_t unread = 0;        // unread inbox letters not being moved
    std::int64_t stored = 0;        // inbox letters not being moved
    std::int64_t remote_total = 0;  // the server's count over the inbox folders
    std::optional<std::int64_t> last_sync_at;
    std::optional<std::string> last_error;
    std::string sender_name;

    bool operator==(const AccountSummary&) const = default;
};

// The form the `accounts` command sends: keys "id" … "senderName" in field order.
void write_json(json::Writer& w, const AccountSummary& account);

// Every account, oldest first. Takes the store lock itself; any failure,
// a bad column included, fails the whole list.
Result<std::vector<AccountSummary>> list_accounts(store::Store& store);

// One mailbox by its id, byte for byte: "не найдено: " + the id when there is
// none, a store failure as the store's error. Takes the store lock itself.
Result<AccountSummary> find_account(store::Store& store, std::string_view account_id);

}  // namespace vrk::mail
