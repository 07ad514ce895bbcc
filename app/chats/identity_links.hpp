// The user's own mailboxes on the organisation's chat service: linking those
// that share one service into one person, unlinking them, and looking mail
// addresses up. Each request goes through one connected mailbox's session;
// the record the answers make is chat_identity.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <map>
#include <string>
#include <vector>

#include "app/chats/chat_identity.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

class ChatState;

// Asks the service to link the mailboxes of the largest group sharing one
// service, the first of them speaking and the others' tokens sent along.
// Fewer than two such mailboxes, or the group linked last time while neither
// `force` nor `explicit_link` is set, answer the record as it is and ask
// nothing. After an answer the record is replaced and "chat-identity" sent; a
// failed request leaves it as it was.
boost::asio::awaitable<Result<ChatIdentity>> link_identities(shell::AppHandle app, ChatState& cs, bool force,
                                                             bool explicit_link);

// Asks the service through any connected mailbox to keep the identities
// apart; when it accepts, every linked address becomes one of the others and
// "chat-identity" is sent. None connected: "чаты не подключены".
boost::asio::awaitable<Result<ChatIdentity>> split_identities(shell::AppHandle app, ChatState& cs);

// What the service knows of the addresses ("identity/lookup"), through any
// connected mailbox: none connected, or an answer not of the expected form,
// gives an empty map.
boost::asio::awaitable<Result<std::map<std::string, std::vector<std::string>>>> look_up_people(
    ChatState& cs, std::vector<std::string> emails);

}  // namespace vrk::chats
