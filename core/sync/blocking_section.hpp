// Store work and letter parsing during a synchronisation run on a pool of
// threads that may block, so that the IMAP sessions waiting on the network in
// the same process keep being served. Which pool that is, is the caller's.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vrk::sync {

// Runs `job` on the blocking executor and resumes the awaiting coroutine on
// its own executor with the job's value; an exception of the job is rethrown
// there. Without a blocking executor the job runs in place. The job cannot be
// abandoned half-way: a cancelled caller still waits for it, so a store
// transaction always ends whole.
template <class Job, class R = std::invoke_result_t<Job&>>
boost::asio::awaitable<R> in_blocking_section(boost::asio::any_io_executor blocking, Job job) {
    if (!blocking) co_return job();
    auto caller = co_await boost::asio::this_coro::executor;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr fault;
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [&](auto handler) {
            boost::asio::post(blocking, [&, caller, handler = std::move(handler)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        job();
                        value.emplace(true);
                    } else {
                        value.emplace(job());
                    }
                } catch (...) {
                    fault = std::current_exception();
                }
                boost::asio::post(caller, std::move(handler));
            });
        },
        boost::asio::use_awaitable);
    if (fault) std::rethrow_exception(fault);
    if constexpr (!std::is_void_v<R>) co_return std::move(*value);
}

}  // namespace vrk::sync
