// The server step of moves: the letters marked in the store are moved,
// archived or deleted on their IMAP servers, one session per group of letters
// that share account, folder and action, and the store then records what the
// server did. Marking and taking back are letter_moves.hpp's; a pass reports
// only through events and the log.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/shell/app_handle.hpp"

namespace vrk::letters {

// One pass over the marked letters, of these ids only when given. Passes take
// turns process-wide: two at once would both find a server without MOVE and
// copy the same letters twice. A group whose server work fails for a passing
// reason is tried three times (2 and 6 s apart) and then left marked; one
// refused for good loses its marks and is told with "move-failed". A refused
// deletion keeps its marks, since the letters are still on the server. Ends
// with "mail-updated" 1 and a background synchronisation of every account a
// group of which was carried out. Never fails.
boost::asio::awaitable<void> execute_moves(const shell::AppHandle& app,
                                           std::optional<std::vector<std::int64_t>> ids);

}  // namespace vrk::letters
