#include "app/chats/chat_connection.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <exception>

namespace vrk::chats {

namespace asio = boost::asio;

void AbortableTask::abort() const {
    if (auto control = control_.lock())
        asio::post(control->strand, [control] { control->signal.emit(asio::cancellation_type::terminal); });
}

std::shared_ptr<AbortableTask> spawn_abortable(asio::any_io_executor executor, asio::awaitable<void> task) {
    auto control = std::make_shared<AbortableTask::Control>(asio::make_strand(std::move(executor)));
    auto handle = std::make_shared<AbortableTask>(control);
    // An aborted task ends with the cancellation's exception: that is its
    // normal end and nothing to report.
    asio::co_spawn(control->strand, std::move(task),
                   asio::bind_cancellation_slot(control->signal.slot(), [control](std::exception_ptr) {}));
    return handle;
}

}  // namespace vrk::chats
