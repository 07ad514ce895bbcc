/*
 * Derives the embedding pool's thread count from the processor count and puts it into the
 * environment.
 */
#include "app/startup/worker_pool.hpp"

#include <cstdlib>
#include <string>
#include <thread>

#include "core/text/unicode.hpp"

namespace vrk::startup {

// Integer division: 7 processors give 3 threads, 5 give 2.
unsigned worker_pool_threads(unsigned processors) { return processors / 2 >= 3 ? processors / 2 : 2; }

void size_worker_pool(unsigned processors) {
    const char* preset = std::getenv(kWorkerPoolVariable);
    if (preset && text::is_valid_utf8(preset)) return;
    ::setenv(kWorkerPoolVariable, std::to_string(worker_pool_threads(processors)).c_str(), 1);
}

// hardware_concurrency may answer 0 when the count is unknown; that gives 2 threads.
void size_worker_pool() { size_worker_pool(std::thread::hardware_concurrency()); }

}  // namespace vrk::startup
