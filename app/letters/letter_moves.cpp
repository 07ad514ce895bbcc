/*
 * Marks letters for a move in the store, announces the change and leaves the server work to a
 * detached task that first waits out the undo window. The two halves share no timer or handle,
 * only the marks: taking a move back clears them and lets the waiting task run.
 */
#include "app/letters/letter_moves.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <iterator>

#include "app/shell/crash_report.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;

// The handle and ids are taken by value because this task outlives the call that started it.
asio::awaitable<void> server_step_after_window(shell::AppHandle app,
                                               std::vector<std::int64_t> ids) {
    // The task is detached, so no caller could receive an exception; it is recorded here instead.
    try {
        const MoveServices& services = move_services(app);
        co_await services.pause(kUndoWindow);
        // The test matters because calling an empty std::function throws.
        if (services.execute_moves) co_await services.execute_moves(app, std::move(ids));
    } catch (...) {
        shell::record_fault(std::current_exception(), "перемещение писем после паузы");
    }
}

}  // namespace

asio::awaitable<void> MoveServices::pause(std::chrono::seconds delay) const {
    return shell::wait_for(wait, delay);
}

const MoveServices& move_services(const shell::AppHandle& app) {
    if (const auto* registered = app.managed().find<MoveServices>()) return *registered;
    static const MoveServices real;
    return real;
}

Status check_move_action(std::string_view action) {
    // An exact comparison: "trash" passes, while "Trash" or an empty action goes on to the error.
    if (std::find(std::begin(kMoveActions), std::end(kMoveActions), action) !=
        std::end(kMoveActions))
        return {};
    return CoreError::parse("неизвестное действие " + std::string(action));
}

asio::awaitable<Status> move_letters(const shell::AppHandle& app, shell::AppState& state,
                                     std::vector<std::int64_t> ids, std::string action) {
    if (auto known = check_move_action(action); !known) co_return std::move(known).error();
    // Captured by reference: the frame outlives the job, and g++ 12 destroys a
    // temporary's copies twice when it lives across a co_await.
    auto marked = co_await app.runtime().run_blocking(
        [&state, &ids, &action] { return mail::set_pending_flags(state.store(), ids, action); });
    // Leaving here keeps a failed write from being announced or followed by a server step.
    if (!marked) co_return std::move(marked).error();
    (void)events::emit_i64_event(app.events(), events::names::kMailUpdated, ids.size());
    // Nobody waits for the step: its outcome reaches the lists through its own events.
    asio::co_spawn(app.runtime().executor(), server_step_after_window(app, std::move(ids)),
                   asio::detached);
    // Success means the marks are stored; the server step is still at least six seconds away with
    // the default wait.
    co_return Status{};
}

asio::awaitable<Status> undo_letter_moves(const shell::AppHandle& app, shell::AppState& state,
                                          std::vector<std::int64_t> ids) {
    // No action stands for clearing the mark. For a move made at second 0 and undone at second 4,
    // the task still wakes at second 6 with the same ids.
    auto cleared = co_await app.runtime().run_blocking(
        [&state, &ids] { return mail::set_pending_flags(state.store(), ids, std::nullopt); });
    if (!cleared) co_return std::move(cleared).error();
    (void)events::emit_mail_updated(app.events(), 1);
    co_return Status{};
}

}  // namespace vrk::letters
