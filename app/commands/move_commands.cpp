/*
 * Hands the moving of letters, its undoing and the emptying of the trash to the letter routines
 * and returns their results unchanged. Ids and texts are taken by value and moved on, while app
 * and state are references and must outlive the wait.
 */
#include "app/commands/move_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/letters/letter_moves.hpp"
#include "app/letters/trash_emptying.hpp"

namespace vrk::commands {
namespace {

boost::asio::awaitable<Status> move_messages(shell::AppHandle& app, shell::AppState& state,
                                             std::vector<std::int64_t> ids, std::string action) {
    // The action is not interpreted here; move_letters receives the text as it was sent.
    co_return co_await letters::move_letters(app, state, std::move(ids), std::move(action));
}

boost::asio::awaitable<Status> undo_move(shell::AppHandle& app, shell::AppState& state,
                                         std::vector<std::int64_t> ids) {
    co_return co_await letters::undo_letter_moves(app, state, std::move(ids));
}

boost::asio::awaitable<Result<std::uint64_t>> empty_trash(shell::AppHandle& app, shell::AppState& state,
                                                          std::optional<std::string> account_id) {
    // A missing account is passed on as missing, not replaced by a default.
    co_return co_await letters::empty_trash(app, state, std::move(account_id));
}

}  // namespace

void register_move_commands(CommandTable& table) {
    table.async<"move_messages", "ids", "action">(move_messages);
    table.async<"undo_move", "ids">(undo_move);
    table.async<"empty_trash", "accountId">(empty_trash);
}

}  // namespace vrk::commands
