#include "app/shell/task_turns.hpp"

#include <utility>

namespace vrk::shell {

namespace asio = boost::asio;

asio::awaitable<void> TaskTurns::take() {
    auto turn = co_await turn_->acquire();
    std::lock_guard lock(mu_);
    held_ = std::move(turn);
}

void TaskTurns::give_back() {
    tasks::TaskPermit turn;
    {
        std::lock_guard lock(mu_);
        turn = std::move(held_);
    }
    // Dropped outside the lock: handing the turn on may resume the next task,
    // which takes the lock itself.
}

}  // namespace vrk::shell
