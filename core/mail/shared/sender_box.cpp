/*
 * Looks up a sender address in the shared_boxes table for one account, trimmed and lower-cased
 * first; stored addresses must have that form to match. One function checks that the account may
 * use the sender, the other fetches the box's address and remote.
 */
#include "core/mail/shared/sender_box.hpp"

#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

Status shared_box_for_sender(store::Store& store, const AccountSummary& account,
                             const Outgoing& letter) {
    if (!letter.from_addr) return {};
    const std::string address = text::to_lower(text::trim(*letter.from_addr));
    // No sender, a blank one or the account's own address passes without locking the store.
    if (address.empty() || address == text::to_lower(account.email)) return {};
    auto conn = store.lock();
    VRK_TRY_ASSIGN(
        auto boxes,
        conn->query_rows("SELECT 1 FROM shared_boxes WHERE account_id = ?1 AND address = ?2",
                         {account.id, address}, [](const store::Row&) { return true; }));
    if (boxes.empty()) return CoreError::auth(address + " — не общий ящик этого ящика");
    return {};
}

std::optional<SharedBoxSender> find_shared_box(store::Store& store, const std::string& account_id,
                                               const std::optional<std::string>& sender) {
    if (!sender) return std::nullopt;
    const std::string address = text::to_lower(text::trim(*sender));
    auto conn = store.lock();
    auto boxes = conn->query_rows(
        "SELECT address, remote FROM shared_boxes WHERE account_id = ?1 AND address = ?2 LIMIT 1",
        {account_id, address},
        [](const store::Row& row) { return SharedBoxSender{row.text(0), row.text(1)}; });
    // A failed query and a missing row both give nothing, so callers cannot tell them apart.
    if (!boxes || boxes->empty()) return std::nullopt;
    return boxes->front();
}

}  // namespace vrk::mail
