// Whether a letter may go out under the sender address it names: the mailbox's
// own address, or one of the shared boxes reached through that mailbox. Which
// box's Sent folder gets the copy is the sending code's.
#pragma once

#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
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

}  // namespace vrk::mail
