// Whether a letter may go out under the sender address it names: the mailbox's
// own address, or one of the shared boxes reached through that mailbox; and
// which shared box, if any, a sender address names, for its Sent folder.
#pragma once

#include "core/error/result.hpp"
#include <optional>
#include <string>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// Accepted when the letter names no sender, or names (trimmed, lower-cased)
// nothing, the mailbox's own address, or exactly the stored address of one of
// its shared boxes; otherwise "авторизация: <address> — не общий ящик этого
// ящика". The shared boxes are read only when needed, under the store lock.
Status shared_box_for_sender(store::Store& store, const AccountSummary& account,
                             const Outgoing& letter);

// The account's shared box whose stored address is the sender address
// (trimmed, lower-cased), with its root on the account's connection; nothing
// for no sender, no such box, or a store that cannot be read.
std::optional<SharedBoxSender> find_shared_box(store::Store& store, const std::string& account_id,
                                               const std::optional<std::string>& sender);

}  // namespace vrk::mail
