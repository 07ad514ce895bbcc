/*
 * Runs a small HTTP server on a background thread, so client code can be tested over real loopback
 * sockets. The constructor binds and listens before it starts the thread, and the loop then
 * handles one connection at a time: read a full request, store it, send the fixed answer. The
 * stored list is shared with the test thread under a mutex. A pipe wakes the loop for shutdown,
 * and the destructor joins the thread before closing the descriptors.
 */
#include "tests/report/report_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "core/net/status_reason.hpp"

namespace vrk::test {
namespace {

// The port is left at zero, so the kernel picks a free one, and getsockname then reads which. The
// caller owns the returned descriptor.
int bound_listener(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string ReportRequest::header(const std::string& name) const {
    // The colon is part of the match, so asking for "Content" does not find "Content-Length".
    const std::string wanted = lower(name) + ":";
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        // The stored head has no final line break, so its last line ends at the end of the text.
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        if (lower(line).starts_with(wanted)) {
            std::string value = line.substr(wanted.size());
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            return value;
        }
        at = end + 2;
    }
    return {};
}

ReportServer::ReportServer(int status, std::string body) : status_(status), body_(std::move(body)) {
    listener_ = bound_listener(port_);
    if (::listen(listener_, 8) != 0 || ::pipe(wake_) != 0) throw std::runtime_error("listen");
    // Started last, when the descriptors that serve reads are already set.
    thread_ = std::thread([this] { serve(); });
}

ReportServer::~ReportServer() {
    (void)::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::vector<ReportRequest> ReportServer::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

void ReportServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before accepting, so shutdown wins over a waiting connection.
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

void ReportServer::answer(int client) {
    std::string bytes;
    char buffer[65536];
    std::size_t head_end = std::string::npos;
    std::size_t wanted = 0;
    for (;;) {
        if (head_end == std::string::npos) {
            head_end = bytes.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                ReportRequest probe;
                probe.head = bytes.substr(0, head_end);
                const std::string length = probe.header("Content-Length");
                // Total size of the request: a 100-byte head and a body of 2 need 100 + 4 + 2 =
                // 106 bytes. Without a Content-Length the body is empty.
                wanted = head_end + 4 + (length.empty() ? 0 : std::stoul(length));
            }
        }
        // Tested before reading again, because a client that has sent everything waits for the
        // answer and another recv would block.
        if (head_end != std::string::npos && bytes.size() >= wanted) break;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ReportRequest request;
    const std::size_t line_end = bytes.find("\r\n");
    request.request_line = bytes.substr(0, line_end);
    request.head = bytes.substr(line_end + 2, head_end - line_end - 2);
    request.body = bytes.substr(head_end + 4, wanted - head_end - 4);
    {
        // Stored before answering, so a client that has its answer can already find its request in
        // requests().
        std::lock_guard lock(mu_);
        requests_.push_back(std::move(request));
    }
    send_all(client, "HTTP/1.1 " + std::to_string(status_) + " " + std::string(net::status_reason(status_)) +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                         "\r\nConnection: close\r\n\r\n" + body_);
}

// The socket is bound but not put into listening, so connecting to the port is refused.
std::uint16_t closed_port() {
    std::uint16_t port = 0;
    const int fd = bound_listener(port);
    ::close(fd);
    return port;
}

}  // namespace vrk::test
