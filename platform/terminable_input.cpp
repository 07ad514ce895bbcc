#include "platform/terminable_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vrk::platform {
namespace {

// The signal handler only writes a byte here; the byte stays unread, so every
// later read sees that the process was asked to end. A signal may arrive on
// any thread, and while the reader is not waiting: the pipe keeps it.
int g_asked_to_end[2] = {-1, -1};

void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)::write(g_asked_to_end[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminableInput::TerminableInput(int fd) : fd_(fd) {
    if (g_asked_to_end[0] < 0 && ::pipe2(g_asked_to_end, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT}) ::sigaction(number, &action, nullptr);
}

TerminableInput::int_type TerminableInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        pollfd waits[2] = {{fd_, POLLIN, 0}, {g_asked_to_end[0], POLLIN, 0}};
        const int ready = ::poll(waits, g_asked_to_end[0] < 0 ? 1 : 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return traits_type::eof();
        // Lines already waiting are not served after the signal: ending soon is the point.
        if (waits[1].revents != 0) return traits_type::eof();
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace vrk::platform
