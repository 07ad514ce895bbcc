// Runs the CalDAV client's coroutines to their end for the tests of this
// area, on one runtime that outlives every client the tests make.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <variant>

#include "app/shell/runtime.hpp"
#include "core/calendar/caldav/dav_client.hpp"

namespace vrk::test {

inline shell::Runtime& dav_runtime() {
    static shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
    return runtime;
}

template <class T>
T run_dav(boost::asio::awaitable<T> task) {
    return dav_runtime().block_on(std::move(task));
}

// The status of a request sent with the client's authorisation; 0 when it got no answer.
inline long dav_status(const calendar::caldav::DavClient& client, std::string method, const std::string& path,
                       std::string body = {}) {
    net::HttpRequest request{.method = std::move(method),
                             .url = client.base_url + path,
                             .headers = {{"Authorization", client.authorization},
                                         {"Content-Type", "application/xml; charset=utf-8"}},
                             .body = std::move(body)};
    const auto outcome = run_dav(calendar::caldav::dav_send(client, std::move(request)));
    const auto* answer = std::get_if<calendar::caldav::HttpAnswer>(&outcome);
    return answer ? answer->status : 0;
}

}  // namespace vrk::test
