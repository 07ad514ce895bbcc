// What a letter holds beyond the store, got from its raw source when the user
// asks: one attachment written to a file and opened (or saved to Downloads and
// shown there), and the whole letter when the synchronisation stored only part.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::letters {

// Writes attachment `index` (0 for the first) and answers the file's path.
// Opening writes it into the letter's own folder of opened attachments, over an
// earlier copy, and hands it to the desktop's opener, except a launcher,
// script, program or package, which is only shown in its folder: a file from a
// letter never runs by being opened, and no file is given an exec bit. Saving
// writes it into Downloads under a free name ("report (1).pdf") and shows it
// there. A failing desktop call leaves the file written.
boost::asio::awaitable<Result<std::string>> open_attachment(const shell::AppHandle& app,
                                                            shell::AppState& state, std::int64_t id,
                                                            std::uint64_t index, bool save);

// The letter as the reading pane shows it, complete: a letter already loaded
// whole is answered from the store; otherwise its source is got, its bodies and
// attachment list stored over the partial ones, and a calendar part imported.
// A failed import fails the call, but the bodies stay stored.
boost::asio::awaitable<Result<mail::MessageDetail>> load_full(const shell::AppHandle& app,
                                                              shell::AppState& state,
                                                              std::int64_t id);

}  // namespace vrk::letters
