// The exchange over libcurl. One easy handle per exchange; the connections,
// DNS answers and TLS sessions live in a share object of the client, so the
// requests of one calendar account reuse their connection.
#include "core/calendar/caldav/http_exchange.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <charconv>
#include <mutex>

#include "core/net/curl_transfer.hpp"
#include "core/net/status_reason.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar::caldav {
namespace {

std::string_view trim_header_space(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// What the callbacks collect while one exchange runs.
struct Reception {
    std::vector<std::pair<std::string, std::string>> headers;
    long status = 0;            // of the last status line seen
    bool headers_done = false;  // the last response's header block has ended
    std::string body;
};

size_t take_header(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reception*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response (after an interim one or a followed redirect) starts afresh.
        r->headers.clear();
        r->body.clear();
        r->headers_done = false;
        const auto space = line.find(' ');
        r->status = 0;
        if (space != std::string_view::npos) {
            const std::string_view code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), r->status);
        }
        return n;
    }
    if (trim_header_space(line).empty()) {
        r->headers_done = true;
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
        r->headers.emplace_back(std::string(line.substr(0, colon)),
                                std::string(trim_header_space(line.substr(colon + 1))));
    return n;
}

size_t take_body(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reception*>(user);
    r->body.append(data, size * count);
    return size * count;
}

HttpFailure::Kind failure_kind(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::Kind::TimedOut;
        // The connection includes the name lookup and the TLS handshake.
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return HttpFailure::Kind::NoConnection;
        default:
            return HttpFailure::Kind::Other;
    }
}

// Failures while the body of an answer whose head has arrived was being read:
// the answer stands, its body is lost.
bool is_body_failure(CURLcode code) {
    return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR ||
           code == CURLE_OPERATION_TIMEDOUT || code == CURLE_BAD_CONTENT_ENCODING ||
           code == CURLE_HTTP2_STREAM || code == CURLE_HTTP2;
}

}  // namespace

std::optional<std::string_view> HttpAnswer::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (text::equal_ignoring_ascii_case(n, name)) return std::string_view(v);
    return std::nullopt;
}

struct HttpClient::Pool {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    ~Pool() {
        if (share) curl_share_cleanup(share);
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

HttpClient::HttpClient(HttpSettings settings, std::unique_ptr<Pool> pool)
    : settings_(settings), pool_(std::move(pool)) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClient> HttpClient::make(HttpSettings settings, std::string& why) {
    net::init_curl_once();
    auto pool = std::make_unique<Pool>();
    pool->share = curl_share_init();
    if (!pool->share) {
        why = "libcurl could not make a connection pool";
        return nullptr;
    }
    const bool set =
        curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, &Pool::lock) == CURLSHE_OK &&
        curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock) == CURLSHE_OK &&
        curl_share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get()) == CURLSHE_OK &&
        curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
        curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
        curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!set) {
        why = "libcurl could not set up a connection pool";
        return nullptr;
    }
    return std::shared_ptr<HttpClient>(new HttpClient(settings, std::move(pool)));
}

HttpOutcome HttpClient::exchange(const HttpRequest& request) const {
    auto failure = [&](HttpFailure::Kind kind, std::vector<std::string> causes) {
        return HttpFailure{kind, "error sending request for url (" + request.url + ")",
                           std::move(causes)};
    };
    net::CurlTransfer curl = net::new_curl_transfer();
    if (!curl) return failure(HttpFailure::Kind::Other, {"libcurl could not start a request"});
    CURL* c = curl.get();

    net::CurlHeaders header_list;
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    }
    // No "100-continue" round trip before a body: WebDAV bodies are small.
    header_list.reset(curl_slist_append(header_list.release(), "Expect:"));

    Reception reception;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_SHARE, pool_->share);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (settings_.connect_timeout.count() > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(settings_.connect_timeout.count()));
    if (settings_.total_timeout.count() > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, settings_.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // The password travels in every request, so a redirect may lead only to
    // https: a plain http base is one on this computer, and a redirect must
    // not carry the password from there onto the network in clear.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    net::verify_with_our_roots(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    if (request.body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, take_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reception);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        const bool followed_next =
            settings_.follow_redirects && reception.status >= 300 && reception.status < 400;
        if (!(reception.headers_done && reception.status >= 200 && !followed_next &&
              is_body_failure(code))) {
            std::vector<std::string> causes{curl_easy_strerror(code)};
            if (error_text[0] != 0 && causes.front() != error_text) causes.emplace_back(error_text);
            return failure(failure_kind(code), std::move(causes));
        }
        reception.body.clear();
    }
    HttpAnswer answer;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.headers = std::move(reception.headers);
    answer.body = text::repair_utf8(reception.body);
    return answer;
}

bool is_http_method(std::string_view method) {
    if (method.empty()) return false;
    for (const char ch : method) {
        const auto c = static_cast<unsigned char>(ch);
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                               std::string_view::npos;
        if (!token) return false;
    }
    return true;
}


}  // namespace vrk::calendar::caldav
