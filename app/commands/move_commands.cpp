#include "app/commands/move_commands.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "app/letters/letter_moves.hpp"

namespace vrk::commands {
namespace {

boost::asio::awaitable<Status> move_messages(shell::AppHandle& app, shell::AppState& state,
                                             std::vector<std::int64_t> ids, std::string action) {
    co_return co_await letters::move_letters(app, state, std::move(ids), std::move(action));
}

boost::asio::awaitable<Status> undo_move(shell::AppHandle& app, shell::AppState& state,
                                         std::vector<std::int64_t> ids) {
    co_return co_await letters::undo_letter_moves(app, state, std::move(ids));
}

}  // namespace

void register_move_commands(CommandTable& table) {
    table.async<"move_messages", "ids", "action">(move_messages);
    table.async<"undo_move", "ids">(undo_move);
}

}  // namespace vrk::commands
