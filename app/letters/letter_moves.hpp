// Moving letters with a window for taking the move back: the move is written
// to the store at once as each letter's mark (so the lists show the letters in
// their new place), and the server step runs for the same letters only after
// the undo window. Taking a move back clears the marks; a server step that
// comes later finds nothing to do. The server step itself is not here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/task_waits.hpp"
#include "core/error/result.hpp"

namespace vrk::letters {

// How long a move waits before its server step, the time the user has to take it back.
inline constexpr std::chrono::seconds kUndoWindow{6};

// The marks a move writes; compared byte for byte.
inline constexpr std::string_view kMoveActions[] = {"trash", "inbox", "purge", "archive"};

// What the moves work with besides the state; set-up or a test may register
// its own, and an empty member takes the real one.
struct MoveServices {
    static constexpr std::string_view kManagedAs = "moves";

    using ServerStep = std::function<boost::asio::awaitable<void>(
        const shell::AppHandle&, std::optional<std::vector<std::int64_t>> ids)>;

    // Carries out the marked moves of these letters (of every marked letter
    // when none) on the servers. Empty: no server step runs, and the marks
    // wait for the one that will.
    ServerStep execute_moves;
    // The undo window's wait. Empty: a timer on the caller's executor.
    shell::TaskWait wait;

    boost::asio::awaitable<void> pause(std::chrono::seconds delay) const;
};

// The services registered with the application, or the real ones when none is.
const MoveServices& move_services(const shell::AppHandle& app);

// "разбор письма: неизвестное действие <action>" for anything but the four marks.
Status check_move_action(std::string_view action);

// Checks the action, marks every letter in one transaction, tells the lists
// ("mail-updated" with the number of ids given), and starts the task that runs
// the server step for these ids after the undo window. Nothing is marked,
// told or started when the action is unknown or the store fails.
boost::asio::awaitable<Status> move_letters(const shell::AppHandle& app, shell::AppState& state,
                                            std::vector<std::int64_t> ids, std::string action);

// Clears the marks of the letters in one transaction and tells the lists
// ("mail-updated" with 1). A server step that has already read a mark is not stopped.
boost::asio::awaitable<Status> undo_letter_moves(const shell::AppHandle& app,
                                                 shell::AppState& state,
                                                 std::vector<std::int64_t> ids);

}  // namespace vrk::letters
