// The asynchronous runtime: worker threads that run the asynchronous commands
// and background tasks as C++20 coroutines on Asio, and a blocking pool for
// store jobs and other work that waits on files or locks, so the workers never
// block. What runs on it, and when, is the callers' business.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/sync/blocking_section.hpp"
#include "platform/threads.hpp"

namespace vrk::shell {

struct RuntimeOptions {
    unsigned workers = 0;           // 0: one per logical processor, at least 2
    unsigned blocking_threads = 0;  // 0: as many as workers, at least 4
    std::size_t stack_bytes = 8 * 1024 * 1024;
    std::string thread_name = "vrk";
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    // Stops the runtime (stop()).
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Each call answers a strand of its own: a task started on it never has two
    // of its branches (a step racing its deadline, say) running on two workers
    // at once, while separate tasks still run side by side.
    boost::asio::any_io_executor executor() { return boost::asio::make_strand(workers_); }
    boost::asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }

    // Runs `job` on the blocking pool; the awaiting task resumes on its own
    // executor with the job's value. An exception of the job is rethrown there.
    template <class Job, class R = std::invoke_result_t<Job&>>
    boost::asio::awaitable<R> run_blocking(Job job);

    // Runs the task on the workers and waits for it on the calling thread, which
    // must not be one of the runtime's own.
    template <class T>
    T block_on(boost::asio::awaitable<T> task);

    // A number for the next blocking job, by which a failed job is named.
    std::uint64_t next_job_number() { return ++jobs_started_; }
    // Stops both pools and waits for their threads: a step already running is
    // finished, the rest of every task is dropped. For the end of a run, before
    // what the tasks reach (the window, the managed state) goes away. Later
    // calls do nothing; from a thread that is not the runtime's own.
    void stop();

private:
    std::atomic<std::uint64_t> jobs_started_{0};
    boost::asio::io_context workers_;
    boost::asio::io_context blocking_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> workers_guard_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> blocking_guard_;
    std::vector<platform::NamedThread> threads_;
};

template <class Job, class R>
boost::asio::awaitable<R> Runtime::run_blocking(Job job) {
    return sync::in_blocking_section(blocking_.get_executor(), std::move(job));
}

template <class T>
T Runtime::block_on(boost::asio::awaitable<T> task) {
    std::promise<T> done;
    auto finished = done.get_future();
    boost::asio::co_spawn(
        executor(),
        [&done, task = std::move(task)]() mutable -> boost::asio::awaitable<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(task);
                    done.set_value();
                } else {
                    done.set_value(co_await std::move(task));
                }
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        },
        boost::asio::detached);
    return finished.get();
}

}  // namespace vrk::shell
