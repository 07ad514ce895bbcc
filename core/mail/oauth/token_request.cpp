// The token request over libcurl: only https (http to loopback in tests),
// verified against our own trust roots, under one limit for the whole request.
#include "core/mail/oauth/token_request.hpp"

#include <curl/curl.h>


#include "core/json/record_reader.hpp"
#include "core/net/curl_transfer.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::mail {
namespace {

// Used when the answer has no expires_in.
constexpr std::int64_t kDefaultLifetimeSeconds = 3600;
// A token answer is a few hundred bytes; more is not a token endpoint.
constexpr std::size_t kMaxBody = 1024 * 1024;

bool acceptable(std::string_view endpoint, const TokenEndpointAccess& access) {
    if (endpoint.starts_with("https://")) return true;
    return access.allow_loopback_http &&
           (endpoint.starts_with("http://127.0.0.1:") || endpoint.starts_with("http://127.0.0.1/"));
}

}  // namespace

// Only access_token must be present; an answer without it fails as a decoding error in
// oauth_token_request.
void TokenAnswer::read(json::RecordReader& r) {
    r.required("access_token", access_token).optional("expires_in", expires_in).optional("refresh_token", refresh_token);
}

// Follows the HTML form rules, so a space becomes '+' and even '~' is escaped: "a b&c" gives
// "a+b%26c". Other text is escaped byte by byte, so "я" in UTF-8 becomes "%D1%8F".
std::string form_encode(const FormFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127; a negative char would
        // index outside kHex.
        for (const unsigned char c : text) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '.' || c == '_' || c == '*';
            if (plain) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        // Every pair writes at least '=', so out is empty only before the first one.
        if (!out.empty()) out += '&';
        encode(out, name);
        out += '=';
        encode(out, value);
    }
    return out;
}

// Blocks until the transfer ends. Transport and decoding failures are of the network kind, while a
// status outside 200 to 299 is an authorisation failure carrying the provider's own text.
Result<TokenGrant> oauth_token_request(const std::string& endpoint, const FormFields& fields,
                                       const TokenEndpointAccess& access) {
    if (!acceptable(endpoint, access)) return CoreError::network(NetworkFailure{{"builder error: URL scheme is not allowed"}});
    net::CurlTransfer curl = net::new_curl_transfer();
    if (!curl) return CoreError::network(NetworkFailure{{"the HTTP client could not be made"}});
    CURL* c = curl.get();

    // curl keeps only a pointer to the POST data, so this string must outlive curl_easy_perform.
    const std::string body = form_encode(fields);
    net::CappedBody answer(kMaxBody);
    char error_text[CURL_ERROR_SIZE] = {};
    net::CurlHeaders headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    curl_easy_setopt(c, CURLOPT_URL, endpoint.c_str());
    // Keeps curl from using signals for timeouts, which would be unsound in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(access.limit.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, endpoint.starts_with("https://") ? "https" : "http");
    net::verify_with_our_roots(c);
    // Held in a variable because curl does not copy header lists; it must live until the transfer
    // is over.
    const net::CurlHeaders route = net::route_transfer(c, endpoint);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    net::collect_body(c, answer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        NetworkFailure failure;
        failure.messages.push_back("error sending request for url (" + endpoint + ")");
        // The buffer starts zeroed, so an empty one means curl wrote no detail and the code's
        // general text is used.
        failure.messages.push_back(error_text[0] != 0 ? error_text : curl_easy_strerror(code));
        failure.timed_out = code == CURLE_OPERATION_TIMEDOUT;
        return CoreError::network(std::move(failure));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // curl reports success for HTTP error statuses too, so they have to be checked separately.
    if (status < 200 || status > 299) return CoreError::auth("обмен кода: " + answer.text);

    auto read = json::read_record<TokenAnswer>(std::string_view(answer.text));
    if (!read) return CoreError::network(NetworkFailure{{"error decoding response body", read.error().detail()}});
    TokenGrant grant;
    grant.access_token = std::move(read->access_token);
    grant.refresh_token = std::move(read->refresh_token);
    // Turns a lifetime into a moment: an answer at 1700000000 without expires_in expires at
    // 1700003600.
    grant.expires_at = time::unix_seconds_now() + read->expires_in.value_or(kDefaultLifetimeSeconds);
    return grant;
}

}  // namespace vrk::mail
