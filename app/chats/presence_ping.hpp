// The one presence request the program makes by itself: when the user quits,
// every connected mailbox tells the organisation's service that the user goes
// offline. All pings run at once and the quit waits for them only so long.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <vector>

#include "app/shell/run_events.hpp"
#include "chat/client/chat_client.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::chats {

class ChatState;

// A slow or unreachable server may delay the quit by this much, no more.
inline constexpr std::chrono::milliseconds kPresenceOffLimit{1500};

// One "presence/ping" {"active": false, "off": true, "every": 20} per client,
// each with its own session; ends when all have ended or when `limit` has
// passed on `clock`, cancelling those still running. Answers and failures are
// dropped: nothing of it reaches the user.
boost::asio::awaitable<void> send_presence_off(std::vector<chat::ChatClient> clients,
                                               std::shared_ptr<time::WaitClock> clock = time::steady_clock(),
                                               std::chrono::milliseconds limit = kPresenceOffLimit);

// The same for the mailboxes connected now; their clients are copied at the
// call, so nothing of the chat state is held while the pings run.
boost::asio::awaitable<void> send_presence_off(const ChatState& cs);

// The chat side's part in the end of a run, for set-up to register.
shell::ChatSignOff presence_sign_off(std::shared_ptr<const ChatState> cs);

}  // namespace vrk::chats
