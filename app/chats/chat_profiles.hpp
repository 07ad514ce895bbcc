// The user's own profile on the chat servers reached through the mailboxes:
// after the sender name of a mailbox changes, the name derived from it is set
// as the user's display name there. The chat clients themselves are the chat
// connection's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// The connected chat clients, by mailbox, as far as setting the user's own
// profile goes, for a test to stand in for them; without one registered the
// chat state's connection table is used.
class ChatProfiles {
  public:
    static constexpr std::string_view kManagedAs = "chatProfiles";
    virtual ~ChatProfiles() = default;

    // Whether the mailbox's chats are connected now.
    virtual bool connected(const std::string& account_id) const = 0;
    // Sets `name` as the user's display name on the mailbox's chat server.
    virtual boost::asio::awaitable<Status> set_own_profile(const std::string& account_id,
                                                           std::string name) = 0;
};

// Works out the mailbox's chat display name (core/chat/own_display_name.hpp) and
// sets it on the mailbox's chat server when its chats are connected; otherwise
// stops without a word. Every failure is dropped: the stored sender name is
// what counts, and the next change or connection brings the name over.
boost::asio::awaitable<void> push_chat_display_name(const shell::AppHandle& app,
                                                    std::string account_id);

}  // namespace vrk::chats
