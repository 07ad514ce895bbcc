// The size of the data-parallel pool that computes embeddings: fixed once at
// start, while the process has a single thread, through the pool's own
// environment variable. A value the user or the environment already set wins.
#pragma once

#include "core/semantic/embedding_model.hpp"

namespace vrk::startup {

inline constexpr const char* kWorkerPoolVariable = semantic::kEmbeddingPoolVariable;

// Half the logical processors when that is at least 3, else 2 (also for 0).
unsigned worker_pool_threads(unsigned processors);

// Sets the variable to worker_pool_threads(processors) unless it already holds
// valid UTF-8; a value that is not valid UTF-8 is replaced.
void size_worker_pool(unsigned processors);
// With the number of logical processors the system reports.
void size_worker_pool();

}  // namespace vrk::startup
