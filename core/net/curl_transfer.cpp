/*
 * Sets up libcurl handles for the callers that run them. The functions only store options,
 * pointers and callbacks in a handle; certificates are checked and body bytes collected later,
 * when libcurl calls back during the transfer. The routing alone does its work at once, taking the
 * URL apart to see whether its host and port are to be reached elsewhere.
 */
#include "core/net/curl_transfer.hpp"

#include <openssl/ssl.h>

#include <cstdint>
#include <mutex>

#include "core/net/tcp_connect.hpp"
#include "core/net/trust_roots.hpp"

namespace vrk::net {
namespace {

// Replaces curl's trust store by ours, so the system store is never consulted.
CURLcode use_our_roots(CURL*, void* ssl_ctx, void* extra) {
    // libcurl calls this for each new TLS context; an error returned here fails the connection, so
    // it does not go on without the roots.
    return install_trust_roots(static_cast<SSL_CTX*>(ssl_ctx), static_cast<const ExtraRoots*>(extra)).ok()
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

size_t take_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<CappedBody*>(user);
    const size_t n = size * count;
    // A body of exactly the cap passes: with a cap of 10 and 8 bytes held, 2 more are taken, while
    // 3 abort and none of them is kept.
    if (body->text.size() + n > body->cap) {
        body->too_large = true;
        return 0;  // makes curl abort the transfer
    }
    body->text.append(data, n);
    return n;
}

}  // namespace

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer new_curl_transfer() {
    init_curl_once();
    return CurlTransfer(curl_easy_init());
}

void verify_with_our_roots(CURL* transfer, const ExtraRoots* extra) {
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(transfer, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(transfer, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(transfer, CURLOPT_SSL_CTX_FUNCTION, use_our_roots);
    curl_easy_setopt(transfer, CURLOPT_SSL_CTX_DATA, const_cast<ExtraRoots*>(extra));
}

void collect_body(CURL* transfer, CappedBody& body) {
    curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(transfer, CURLOPT_WRITEDATA, &body);
}

CurlHeaders route_transfer(CURL* transfer, const std::string& url) {
    CurlHeaders connect_to;
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_DEFAULT_PORT) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            const auto number = static_cast<std::uint16_t>(std::stoi(port));
            auto [to_host, to_port] = routed(host, number);
            if (to_host != host || to_port != number) {
                // libcurl's form is HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT; the first pair
                // picks the connections it applies to.
                const std::string line = std::string(host) + ":" + port + ":" + to_host + ":" + std::to_string(to_port);
                connect_to.reset(curl_slist_append(nullptr, line.c_str()));
                curl_easy_setopt(transfer, CURLOPT_CONNECT_TO, connect_to.get());
            }
        }
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return connect_to;
}

}  // namespace vrk::net
