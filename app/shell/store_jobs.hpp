// The frame of the blocking jobs that commands and background tasks run: a job
// goes to the runtime's blocking pool, and the task that awaits it resumes with
// the job's value or its error, without blocking a worker meanwhile. A job that
// throws ends only itself: the fault is recorded like any other, and the task
// receives an input-output error that names the job. Which jobs exist, and what
// they do, is their callers' business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/error/result.hpp"

namespace vrk::shell {

// What a job's value reaches its task as: a Result stays as it is, a plain value
// becomes a Result of it, nothing becomes a Status.
template <class R>
struct job_outcome {
    using type = Result<R>;
};
template <class T>
struct job_outcome<Result<T>> {
    using type = Result<T>;
};
template <>
struct job_outcome<void> {
    using type = Status;
};
template <class Job>
using job_outcome_t = typename job_outcome<std::invoke_result_t<Job&>>::type;

// How a failed job is described: "task <n> panicked with message \"<what>\""
// (quotes, backslashes and control characters escaped, secrets masked), or
// "task <n> panicked" for a fault without a text.
std::string job_fault_text(std::uint64_t job, std::exception_ptr fault);

// Records the fault and answers the input-output error of its description.
CoreError job_failed(std::uint64_t job, std::exception_ptr fault);

// Runs `job` on the blocking pool. Its value or error comes back unchanged; a
// job that throws comes back as "ввод-вывод: task <n> panicked …".
template <class Job>
boost::asio::awaitable<job_outcome_t<Job>> run_blocking(Runtime& runtime, Job job) {
    using Outcome = job_outcome_t<Job>;
    using Value = std::invoke_result_t<Job&>;
    const std::uint64_t number = runtime.next_job_number();
    std::exception_ptr fault;
    try {
        co_return co_await runtime.run_blocking([&job]() -> Outcome {
            if constexpr (std::is_void_v<Value>) {
                job();
                return Status{};
            } else {
                return Outcome(job());
            }
        });
    } catch (...) {
        fault = std::current_exception();
    }
    co_return job_failed(number, fault);
}

// A store job: `body` (Store& → Result) runs on the blocking pool with a
// counted reference to the store of its own, so the job never depends on the
// command that started it. Each store operation inside takes the store lock for
// itself; the job holds none between two of them.
template <class Body>
auto with_store(Runtime& runtime, const AppState& state, Body body) {
    return run_blocking(runtime, [store = state.store_handle(), body = std::move(body)]() mutable {
        return body(*store);
    });
}

}  // namespace vrk::shell
