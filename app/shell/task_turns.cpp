#include "app/shell/task_turns.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vrk::shell {

namespace asio = boost::asio;

asio::awaitable<void> TaskTurns::take() {
    auto executor = co_await asio::this_coro::executor;
    std::shared_ptr<asio::steady_timer> turn;
    {
        std::lock_guard lock(mu_);
        if (!held_) {
            held_ = true;
            co_return;
        }
        turn =
            std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
        waiting_.push_back(turn);
    }
    co_await turn->async_wait(asio::as_tuple(asio::use_awaitable));
}

void TaskTurns::give_back() {
    std::lock_guard lock(mu_);
    if (waiting_.empty()) {
        held_ = false;
        return;
    }
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    // An expiry in the past ends a wait already begun and one not begun yet alike.
    asio::post(next->get_executor(),
               [next] { next->expires_at(asio::steady_timer::time_point::min()); });
}

}  // namespace vrk::shell
