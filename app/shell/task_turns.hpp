// Turns for asynchronous tasks: one task at a time holds the turn, and the
// others wait for it suspended, without holding a worker, in the order they
// asked. For work that must never run twice at once across the process; what
// the turn guards is its users' business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>

#include "core/tasks/task_permits.hpp"

namespace vrk::shell {

class TaskTurns {
  public:
    // Resumes once the turn is this task's. A task cancelled while it waits
    // leaves the queue and does not get the turn (the wait ends in
    // boost::system::system_error with operation_aborted).
    boost::asio::awaitable<void> take();
    // Hands the turn to the task that asked next, or frees it.
    void give_back();

  private:
    std::shared_ptr<tasks::TaskPermits> turn_ = std::make_shared<tasks::TaskPermits>(1);
    std::mutex mu_;
    tasks::TaskPermit held_;  // the turn of whoever holds it
};

// Gives the turn back when it goes out of scope, however the task leaves.
class TurnHeld {
  public:
    explicit TurnHeld(TaskTurns& turns) : turns_(&turns) {}
    ~TurnHeld() { turns_->give_back(); }
    TurnHeld(const TurnHeld&) = delete;
    TurnHeld& operator=(const TurnHeld&) = delete;

  private:
    TaskTurns* turns_;
};

}  // namespace vrk::shell
