/*
 * Forwards the two send commands to the letters routines, whose result goes back unchanged. The
 * bodies are coroutines, so a call waiting inside the routine suspends instead of blocking its
 * thread.
 */
#include "app/commands/sending_commands.hpp"

#include <cstdint>
#include <string>

#include "app/letters/letter_sending.hpp"

namespace vrk::commands {
namespace {

// The strings and the letter are taken by value because the coroutine may outlive the caller's
// arguments; app and state are only borrowed and must outlast it.
boost::asio::awaitable<Result<std::string>> send_message(shell::AppHandle& app,
                                                         shell::AppState& state,
                                                         std::string account_id,
                                                         mail::Outgoing out) {
    co_return co_await letters::send_message(app, state, std::move(account_id), std::move(out));
}

boost::asio::awaitable<Status> send_scheduled_now(shell::AppHandle& app, shell::AppState& state,
                                                  std::int64_t id) {
    co_return co_await letters::send_scheduled_now(app, state, id);
}

}  // namespace

void register_sending_commands(CommandTable& table) {
    table.async<"send_message", "accountId", "out">(send_message);
    table.async<"send_scheduled_now", "id">(send_scheduled_now);
}

}  // namespace vrk::commands
