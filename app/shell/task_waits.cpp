#include "app/shell/task_waits.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vrk::shell {

namespace asio = boost::asio;

asio::awaitable<void> wait_for(TaskWait wait, std::chrono::seconds delay) {
    if (wait) {
        co_await wait(delay);
        co_return;
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace vrk::shell
