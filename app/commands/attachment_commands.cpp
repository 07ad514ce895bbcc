/*
 * Forwards the two letter commands to app/letters and returns its results, errors included,
 * without touching them.
 */
#include "app/commands/attachment_commands.hpp"

#include <cstdint>

#include "app/letters/letter_opening.hpp"

namespace vrk::commands {
namespace {

boost::asio::awaitable<Result<std::string>> open_attachment(shell::AppHandle& app,
                                                            shell::AppState& state, std::int64_t id,
                                                            std::uint64_t index, bool save) {
    // The letters:: prefix keeps this from being a call of the body itself, which has the same
    // name and parameters.
    co_return co_await letters::open_attachment(app, state, id, index, save);
}

boost::asio::awaitable<Result<mail::MessageDetail>> load_full(shell::AppHandle& app,
                                                              shell::AppState& state,
                                                              std::int64_t id) {
    co_return co_await letters::load_full(app, state, id);
}

}  // namespace

void register_attachment_commands(CommandTable& table) {
    // Names are matched to parameters by position after app and state: id 7, index 0 and save true
    // arrive as open_attachment(app, state, 7, 0, true).
    table.async<"open_attachment", "id", "index", "save">(open_attachment);
    table.async<"load_full", "id">(load_full);
}

}  // namespace vrk::commands
