/*
 * Carries out one HTTP request through libcurl and gives back either the status and body or a text
 * of why there is none. GET and POST share perform(), which checks the address before it creates a
 * transfer, sets the options, runs the transfer and then sorts out the outcome. The two differ in
 * the presence of a body, which also decides whether redirects are followed. web_get drops the
 * error text, web_post_json passes it on.
 */
#include "core/dns/web_fetch.hpp"

#include <curl/curl.h>


#include "core/net/curl_transfer.hpp"

namespace vrk::dns {
namespace {

// Lookups read small documents; a larger body is a misbehaving server.
constexpr std::size_t kMaxBody = 2 * 1024 * 1024;
constexpr long kMaxRedirects = 10;

// The host of an "http://" or "https://" URL: between the scheme and the
// first "/", "?" or "#", without user information, port and brackets.
std::string_view url_host(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

}  // namespace

bool is_acceptable_url(std::string_view url, const WebAccess& access) {
    if (url.starts_with("https://")) return !url_host(url).empty();
    return access.allow_loopback_http && url.starts_with("http://") && is_loopback_host(url_host(url));
}

namespace {

// Holds references and views, not copies: it serves as an argument for the length of one perform()
// call and must not be stored.
struct Exchange {
    const std::string& url;
    const std::vector<std::string>& headers;
    std::optional<std::string_view> post_body;
    std::chrono::milliseconds timeout;
    const WebAccess& access;
};

std::variant<WebAnswer, std::string> perform(const Exchange& e) {
    if (!is_acceptable_url(e.url, e.access)) return std::string("адрес не принят (нужен https): ") + e.url;
    net::CurlTransfer curl = net::new_curl_transfer();
    if (!curl) return std::string("HTTP-клиент не создан");
    CURL* c = curl.get();

    net::CurlHeaders header_list;
    // curl_slist_append returns the head of the list, so the owner lets go of the old head before
    // the call and takes the returned one.
    for (const auto& line : e.headers) header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    if (e.post_body) {
        // The empty "Expect:" stops curl from sending "Expect: 100-continue" and waiting for a
        // go-ahead before a larger body.
        for (const char* line : {"Content-Type: application/json", "Expect:"})
            header_list.reset(curl_slist_append(header_list.release(), line));
    }
    net::CurlHeaders connect_to;
    for (const auto& rule : e.access.connect_to)
        connect_to.reset(curl_slist_append(connect_to.release(), rule.c_str()));

    net::CappedBody body(kMaxBody);
    // curl writes here during the transfer, so the buffer must live until it ends. It starts
    // zeroed, which later tells whether curl left a message.
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, e.url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(e.timeout.count()));
    // Limits the first request to the scheme that passed the check above; redirects have their own
    // limit below.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, e.url.starts_with("https://") ? "https" : "http");
    if (e.post_body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, and the view need not end in a zero byte; hence
        // the explicit size and the need for the body to outlive the transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, e.post_body->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.post_body->size()));
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    } else {
        // A redirect may never lead to plain http: that would put what follows in the clear.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    net::verify_with_our_roots(c);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    net::collect_body(c, body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    if (header_list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());

    const CURLcode code = curl_easy_perform(c);
    // Looked at before the curl code, so that an overlong body is reported as such and not as a
    // general transfer error.
    if (body.too_large) return std::string("ответ слишком велик");
    if (code != CURLE_OK) return std::string(error_text[0] != 0 ? error_text : curl_easy_strerror(code));
    WebAnswer answer;
    // CURLINFO_RESPONSE_CODE writes a long, which is why the status has that type. A 404 or 500
    // arrives here as an answer too.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(body.text);
    return answer;
}

}  // namespace

std::optional<WebAnswer> web_get(const std::string& url, const std::vector<std::string>& headers,
                                 std::chrono::milliseconds timeout, const WebAccess& access) {
    auto outcome = perform({url, headers, std::nullopt, timeout, access});
    if (auto* answer = std::get_if<WebAnswer>(&outcome)) return std::move(*answer);
    return std::nullopt;
}

std::variant<WebAnswer, std::string> web_post_json(const std::string& url, const std::vector<std::string>& headers,
                                                   std::string_view json_body, std::chrono::milliseconds timeout,
                                                   const WebAccess& access) {
    return perform({url, headers, json_body, timeout, access});
}

}  // namespace vrk::dns
