/*
 * Prepares TLS client connections that verify their server, and words the failures. The context
 * carries what its connections share: the protocol floor, the roots and the demand for a valid
 * chain. It knows no server, so each connection must also pass through bind_server_name before its
 * handshake; without that, a valid certificate for some other host would be accepted. The other
 * functions sort host text into addresses and names, and turn OpenSSL's queue or verdict into
 * messages.
 */
#include "core/net/tls_client.hpp"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "core/net/trust_roots.hpp"

namespace vrk::net {
namespace {

namespace ssl = boost::asio::ssl;

// Takes the oldest queued error, the one nearest the cause, and empties the queue so that
// leftovers are not blamed on a later call.
std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "неизвестная ошибка OpenSSL";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

std::string_view without_final_dot(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    return host;
}

}  // namespace

Result<std::shared_ptr<ssl::context>> make_tls_client_context() {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    SSL_CTX* native = context->native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) return CoreError::io(openssl_error_text());
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    VRK_TRY(install_trust_roots(native));
    SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
    return context;
}

bool is_dns_name(std::string_view host) {
    host = without_final_dot(host);
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    // Runs one step past the end so that the last label is checked as if a dot followed. For
    // "a-.b" the dot at i = 2 finds host[1] = '-', so the name fails. The empty-label test must
    // come first: at i = 0 there is no host[i - 1] to read.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (label == 0 || label > 63) return false;
            if (host[i - label] == '-' || host[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        const char c = host[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_';
        if (!allowed) return false;
        ++label;
    }
    // An all-digit dotted name is an IPv4 address (possibly a malformed one), not a name.
    return host.find_first_not_of("0123456789.") != std::string_view::npos;
}

bool is_ip_address(std::string_view host) {
    boost::system::error_code error;
    boost::asio::ip::make_address(std::string(host), error);
    return !error;
}

Status bind_server_name(SSL* connection, std::string_view host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(connection);
    if (is_ip_address(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, std::string(host).c_str()) != 1)
            return CoreError::io(openssl_error_text());
        return {};
    }
    if (!is_dns_name(host)) return CoreError::io("invalid dns name");
    const std::string name(without_final_dot(host));
    if (SSL_set_tlsext_host_name(connection, name.c_str()) != 1) return CoreError::io(openssl_error_text());
    // "*.example.org" still works as a pattern; "mx*.example.org" does not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(connection, name.c_str()) != 1) return CoreError::io(openssl_error_text());
    return {};
}

std::string tls_handshake_error_text(const boost::system::error_code& error, const SSL* connection) {
    if (error == boost::asio::error::eof || error == ssl::error::stream_truncated) return "tls handshake eof";
    if (connection && error.category() == boost::asio::error::get_ssl_category()) {
        // The handshake's own error says only that verification failed; the stored verdict says
        // why, such as an expired certificate.
        const long verdict = SSL_get_verify_result(connection);
        if (verdict != X509_V_OK)
            return std::string("invalid peer certificate: ") + X509_verify_cert_error_string(verdict);
    }
    return error.message();
}

}  // namespace vrk::net
