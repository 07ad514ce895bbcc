// The local TLS forwarder: a listener on 127.0.0.1 (port of the system's
// choice) that relays each accepted connection to a remote proxy inside a
// verified TLS connection, so that a plain SOCKS5 client can use a proxy that
// speaks only TLS. It never reads the SOCKS5 exchange it carries.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error/result.hpp"

namespace vrk::tlsfwd {

// How long one second of the 20-second connection deadline really lasts: a
// second in the program; tests shorten it. The log always says "20 с".
struct ForwarderTiming {
    std::chrono::steady_clock::duration second = std::chrono::seconds(1);
};

class TlsForwarder {
public:
    TlsForwarder(TlsForwarder&&) noexcept = default;
    TlsForwarder& operator=(TlsForwarder&&) noexcept;
    // Stops accepting: the local port refuses new connections. Relays already
    // running finish with their connections.
    ~TlsForwarder();

    const std::string& host() const { return host_; }
    std::uint16_t remote_port() const { return remote_port_; }
    std::uint16_t local_port() const { return local_port_; }

    struct Listener;  // the accepting side; opaque outside forwarder.cpp

private:
    friend Result<TlsForwarder> start_tls_forwarder(const boost::asio::any_io_executor&, std::string, std::uint16_t,
                                                    ForwarderTiming);
    TlsForwarder(std::shared_ptr<Listener> listener, std::string host, std::uint16_t remote_port,
                 std::uint16_t local_port);
    void stop();

    std::shared_ptr<Listener> listener_;
    std::string host_;
    std::uint16_t remote_port_ = 0;
    std::uint16_t local_port_ = 0;
};

// Starts listening at once and accepts on `executor`. Fails with the
// input-output kind: the system's text for the listener, "invalid dns name"
// for a host that is neither an IP address nor a DNS name, the TLS library's
// text for the TLS set-up.
Result<TlsForwarder> start_tls_forwarder(const boost::asio::any_io_executor& executor, std::string host,
                                         std::uint16_t remote_port, ForwarderTiming timing = {});

}  // namespace vrk::tlsfwd
