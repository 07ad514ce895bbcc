// libcurl transfers as all our HTTP clients make them: the library set up once
// per process, owning handles for a transfer and its header list, and the
// certificate checks against our own roots (never the system's store).
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vrk::net {

struct CurlFree {
    void operator()(CURL* transfer) const { curl_easy_cleanup(transfer); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlTransfer = std::unique_ptr<CURL, CurlFree>;
using CurlHeaders = std::unique_ptr<curl_slist, SlistFree>;

// Sets the library up the first time it is called; later calls do nothing.
void init_curl_once();

// A new transfer, the library set up first; null when libcurl cannot make one.
CurlTransfer new_curl_transfer();

class ExtraRoots;

// Sets the transfer's certificate checks and our trust store, with the extra
// roots (which must outlive the transfer) beside the built-in ones.
void verify_with_our_roots(CURL* transfer, const ExtraRoots* extra = nullptr);

// Sends the transfer to `url`'s test route (tcp_connect.hpp) when one is set:
// the connection goes to the loopback stand-in while the name checked by TLS
// stays the URL's. The returned list must outlive the transfer; null without a route.
CurlHeaders route_transfer(CURL* transfer, const std::string& url);

// An answer's body, kept up to a cap: a server that sends more is misbehaving,
// and the transfer is aborted rather than filling the memory.
struct CappedBody {
    explicit CappedBody(std::size_t cap) : cap(cap) {}
    std::size_t cap;
    std::string text;
    bool too_large = false;
};

// Makes the transfer collect its body into `body`, which must outlive it.
void collect_body(CURL* transfer, CappedBody& body);

}  // namespace vrk::net
