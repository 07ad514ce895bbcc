// libcurl transfers that trust what our own TLS clients trust: the built-in
// roots (and a test's anchors), never the system's certificate store, with the
// peer's certificate and host name always checked.
#pragma once

#include <curl/curl.h>

namespace vrk::net {

// Sets the transfer's certificate checks and our trust store.
void verify_with_our_roots(CURL* transfer);

}  // namespace vrk::net
