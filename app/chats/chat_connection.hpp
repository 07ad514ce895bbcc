// ChatConnection: a connected mailbox's chat client together with the task
// that runs its sync loop, as the chat state's connection table keeps them.
// Starting the sync and what the loop does are the sync start's and the chat
// client's; this file only gives the task a handle by which it is aborted.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>

#include <memory>

#include "chat/client/chat_client.hpp"

namespace vrk::chats {

// The handle of a running task. Dropping it leaves the task running; the task
// itself owns what the abort goes through, so the handle never outlives the
// executor it refers to.
class AbortableTask {
  public:
    struct Control {
        explicit Control(boost::asio::strand<boost::asio::any_io_executor> s) : strand(std::move(s)) {}
        boost::asio::strand<boost::asio::any_io_executor> strand;
        boost::asio::cancellation_signal signal;  // emitted on the strand only
    };

    explicit AbortableTask(std::weak_ptr<Control> control) : control_(std::move(control)) {}

    // Asks the task to stop at its next wait; returns at once.
    void abort() const;

  private:
    std::weak_ptr<Control> control_;
};

// Starts `task` on a strand of `executor`; it ends by itself or when aborted.
std::shared_ptr<AbortableTask> spawn_abortable(boost::asio::any_io_executor executor,
                                               boost::asio::awaitable<void> task);

struct ChatConnection {
    chat::ChatClient client;
    std::shared_ptr<AbortableTask> sync_task;
};

}  // namespace vrk::chats
