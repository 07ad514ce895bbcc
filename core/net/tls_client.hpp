// The TLS client set-up shared by our protocol clients (IMAP, the local TLS
// forwarder, …): a context that trusts only our roots and always verifies the
// server, and the per-connection binding of the server's name. There is no way
// to turn verification off, by design.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::net {

using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// A client context: TLS 1.2 or 1.3, the trust roots of trust_roots.hpp, the
// server's certificate verified, no client certificate, no ALPN. Failures are
// of the input-output kind with OpenSSL's text.
Result<std::shared_ptr<boost::asio::ssl::context>> make_tls_client_context();

// Whether the text is a DNS host name (letters, digits, '-' and '_' in labels
// of 1–63 characters, at most 253 in all, one final '.' allowed).
bool is_dns_name(std::string_view host);

// Whether the text is an IPv4 or IPv6 address literal.
bool is_ip_address(std::string_view host);

// Binds a connection, before its handshake, to the server it is meant for: a
// DNS name is sent for SNI and the certificate must be valid for it; an IP
// address is not sent, and the certificate must be valid for that address.
// Anything else fails with the input-output kind and "invalid dns name".
Status bind_server_name(SSL* connection, std::string_view host);

// The text of a failed handshake: "tls handshake eof" when the server closed
// the connection, the verification failure when the certificate was refused,
// OpenSSL's or the socket's text otherwise.
std::string tls_handshake_error_text(const boost::system::error_code& error, const SSL* connection);

}  // namespace vrk::net
