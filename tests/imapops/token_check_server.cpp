/*
 * Binds a loopback socket in the constructor and answers one connection at a time on a background
 * thread until the destructor stops it. For each connection serve() gathers the request up to the
 * blank line, answer() looks its token up in the map, and the reply goes out before the socket is
 * closed. The map is not changed once the thread runs; the stop flag and the check counter are
 * atomic because other threads touch them.
 */
#include "tests/imapops/token_check_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vrk::test {

TokenCheckServer::TokenCheckServer(std::map<std::string, std::string> tokens) : tokens_(std::move(tokens)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("token check: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the system picks a free one and getsockname reads it back.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("token check: cannot listen");
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
}

TokenCheckServer::~TokenCheckServer() {
    stopping_ = true;
    // Joined before the listener is closed, so serve() never polls a closed descriptor.
    thread_.join();
    ::close(listener_);
}

std::string TokenCheckServer::tokeninfo_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/tokeninfo?access_token=";
}

std::string TokenCheckServer::answer(const std::string& request) {
    const std::string marker = "access_token=";
    const std::size_t at = request.find(marker);
    std::string token;
    if (at != std::string::npos) {
        // "GET /tokeninfo?access_token=abc HTTP/1.1" gives "abc"; with no delimiter the token runs
        // to the end.
        const std::size_t end = request.find_first_of(" &\r\n", at + marker.size());
        token = request.substr(at + marker.size(), end - at - marker.size());
    }
    ++checks_;
    const auto known = tokens_.find(token);
    const bool valid = known != tokens_.end();
    const std::string body = valid ? "{\"email\":\"" + known->second + "\"}" : "{\"error\":\"invalid_token\"}";
    return std::string(valid ? "HTTP/1.1 200 OK" : "HTTP/1.1 401 Unauthorized") +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void TokenCheckServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms timeout lets the loop notice the stop flag while nobody connects.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0) break;
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string reply = answer(request);
        std::size_t sent = 0;
        // write may take only part of the reply, so the rest is sent from where it stopped.
        while (sent < reply.size()) {
            const ssize_t put = ::write(client, reply.data() + sent, reply.size() - sent);
            if (put <= 0) break;
            sent += static_cast<std::size_t>(put);
        }
        ::close(client);
    }
}

}  // namespace vrk::test
