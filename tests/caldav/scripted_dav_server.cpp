/*
 * Serves HTTP on a loopback port from one background thread, with the caller's function choosing
 * the reply. The constructor binds, listens and starts the thread, which accepts a connection,
 * parses one request, records it under the mutex, runs the script and sends the reply before
 * taking the next connection. Recorded requests can be read from other threads meanwhile. The
 * destructor sets the stop flag, shuts the listener down and joins the thread before the
 * descriptor is closed.
 */
#include "tests/caldav/scripted_dav_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vrk::test {
namespace {

// Returns false when the peer closes or an error occurs before the head and the announced body are
// complete; such a request is neither recorded nor answered.
bool read_request(int fd, SeenRequest& request) {
    std::string data;
    char chunk[4096];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = data.substr(0, head_end);
    // One recv may deliver the head together with the start of the body, so what follows the blank
    // line is kept.
    std::string body = data.substr(head_end + 4);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space1 = first.find(' ');
    const auto space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    request.path = first.substr(space1 + 1, space2 - space1 - 1);
    std::size_t length = 0;
    // line_end marks the CRLF that ended the previous line. For "GET / HTTP/1.1\r\nHost: x" it is
    // 14, the header starts at 16, and npos then ends the loop.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(
            start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
        if (strcasecmp(line.substr(0, colon).c_str(), "Content-Length") == 0)
            length = std::strtoul(value.c_str(), nullptr, 10);
    }
    while (body.size() < length) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        body.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = std::move(body);
    return true;
}

}  // namespace

ScriptedDavServer::ScriptedDavServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("scripted server: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname reads it back for url().
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener_);
        throw std::runtime_error("scripted server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because serve() needs the listening socket.
    thread_ = std::thread([this] { serve(); });
}

ScriptedDavServer::~ScriptedDavServer() {
    // Set before the shutdown, so that the woken serve() sees it and leaves its loop.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(listener_);
}

std::string ScriptedDavServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> ScriptedDavServer::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

void ScriptedDavServer::serve() {
    while (!stopping_) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        answer(fd);
        ::close(fd);
    }
}

void ScriptedDavServer::answer(int fd) {
    SeenRequest request;
    if (!read_request(fd, request)) return;
    {
        std::lock_guard lock(mu_);
        // Recorded before the script runs, so hang-ups are listed too; the lock is released first,
        // which lets a script call requests().
        requests_.push_back(request);
    }
    const ScriptedAnswer reply = script_(request);
    if (reply.hang_up) return;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) +
           "\r\nConnection: close\r\n\r\n" + reply.body;
    // send may take just part of the data; MSG_NOSIGNAL turns a vanished client into an error
    // instead of SIGPIPE.
    for (std::size_t sent = 0; sent < out.size();) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace vrk::test
