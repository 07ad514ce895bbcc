/*
 * Starts two groups of threads, each running its own io_context, and shuts them down together. The
 * work guards are set before the threads start, since run() would return at once on an empty
 * queue. stop() joins every thread, so none still uses a context when the members are destroyed.
 */
#include "app/shell/runtime.hpp"

#include "app/shell/crash_hooks.hpp"

#include <algorithm>
#include <thread>

namespace vrk::shell {

Runtime::Runtime(RuntimeOptions options) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // If the processor count is unknown (0), cores is 1 and the defaults become 2 workers and 4
    // blocking threads.
    const unsigned workers = options.workers ? options.workers : std::max(2u, cores);
    const unsigned blocking = options.blocking_threads ? options.blocking_threads : std::max(4u, workers);
    workers_guard_.emplace(workers_.get_executor());
    blocking_guard_.emplace(blocking_.get_executor());
    threads_.reserve(workers + blocking);
    for (unsigned i = 0; i < workers; ++i)
        threads_.emplace_back(options.thread_name, options.stack_bytes, [this] {
            prepare_thread_for_crash_reports();
            workers_.run();
        });
    for (unsigned i = 0; i < blocking; ++i)
        threads_.emplace_back(options.thread_name, options.stack_bytes, [this] {
            prepare_thread_for_crash_reports();
            blocking_.run();
        });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
    workers_guard_.reset();
    blocking_guard_.reset();
    workers_.stop();
    blocking_.stop();
    // A thread cannot join itself, hence the rule about the calling thread. Clearing the list
    // afterwards makes a repeated call harmless.
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace vrk::shell
