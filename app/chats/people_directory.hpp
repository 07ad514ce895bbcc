// Keeping the organisation's people directory current for one mailbox: the
// directory is asked of the organisation's service, through the mailbox's
// organisation session or else its chat session, and stored in place of the
// mailbox's earlier one. Reading it is core/persons.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <string>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// An unforced refresh of a mailbox asks the service at most this often.
inline constexpr std::chrono::seconds kDirectoryRefreshSpacing{1800};

// The number of directory rows stored; 0 when an unforced refresh comes too
// soon after the last one, or the service lists neither people nor services
// (the stored directory then stays). After a store the persons are refreshed
// from it, "contacts-updated" is sent and the mailbox's display name is set
// on its chat server. A mailbox with neither session fails with the chat
// error of a mailbox whose chats are not connected; an answer that is no
// directory with "справочник: " and the reason.
boost::asio::awaitable<Result<std::uint64_t>> refresh_people_directory(
    shell::AppHandle app, std::string account_id, bool force,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace vrk::chats
