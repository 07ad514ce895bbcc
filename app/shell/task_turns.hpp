// Turns for asynchronous tasks: one task at a time holds the turn, and the
// others wait for it suspended, without holding a worker, in the order they
// asked. For work that must never run twice at once across the process; what
// the turn guards is its users' business.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <memory>
#include <mutex>

namespace vrk::shell {

class TaskTurns {
  public:
    // Resumes once the turn is this task's.
    boost::asio::awaitable<void> take();
    // Hands the turn to the task that asked next, or frees it.
    void give_back();

  private:
    std::mutex mu_;
    bool held_ = false;
    std::deque<std::shared_ptr<boost::asio::steady_timer>> waiting_;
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
