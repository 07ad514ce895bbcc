/*
 * Sends one JSON POST through libcurl and turns each outcome into a parsed value or a chat error.
 * The transfer is configured first, performed once, and then judged in a fixed order: transport
 * failure, HTTP status, JSON. The payload, headers, answer buffer and error buffer are locals that
 * the handle refers to during the transfer, so they must stay alive until it has ended.
 */
#include "core/chat/service_post.hpp"

#include <curl/curl.h>


#include "core/chat/api_err.hpp"
#include "core/json/writer.hpp"
#include "core/net/curl_transfer.hpp"
#include "core/net/status_reason.hpp"

namespace vrk::chat {
namespace {

net::CurlHeaders request_headers(std::string_view token) {
    net::CurlHeaders list;
    const std::string lines[] = {
        "Content-Type: application/json",
        "Authorization: Bearer " + std::string(token),
        // A large body (a problem report's log) goes at once, without waiting
        // for a "100 Continue" that some proxies never send.
        "Expect:",
    };
    // libcurl copies each string and returns the head of the list, so ownership is released for
    // the call and taken back from its result.
    for (const auto& line : lines) list.reset(curl_slist_append(list.release(), line.c_str()));
    return list;
}

CoreError no_answer(std::string_view base, const std::string& url, CURLcode code, const char* error_text) {
    NetworkFailure failure;
    failure.messages.push_back("error sending request for url (" + url + ")");
    // libcurl's own message for this transfer is more exact; the general text for the code stands
    // in when the buffer stayed empty.
    failure.messages.push_back(error_text[0] != 0 ? error_text : curl_easy_strerror(code));
    failure.timed_out = code == CURLE_OPERATION_TIMEDOUT;
    const std::string how = failure.timed_out ? "сервер «Ворны» не ответил вовремя (" : "сервер «Ворны» недоступен (";
    return CoreError::chat(how + std::string(base) + "): " + error_chain_text(failure));
}

}  // namespace

Result<json::Value> service_post_authorized(std::string_view base, std::string_view token, std::string_view path,
                                            const json::Value& body, std::chrono::milliseconds limit) {
    const std::string url = std::string(base) + "/v1/" + std::string(path);
    net::CurlTransfer curl = net::new_curl_transfer();
    if (!curl) return CoreError::chat("сервер «Ворны» недоступен (" + std::string(base) + "): HTTP-клиент не создан");
    CURL* c = curl.get();

    const std::string payload = json::to_json_text(body);
    const auto headers = request_headers(token);
    net::CappedBody answer(kMaxServiceAnswerBytes);
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would affect the other threads of
    // the process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads 0 as no time limit, so a caller's limit must be at least one millisecond.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    net::verify_with_our_roots(c);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer and does not copy the body; the length is given separately,
    // so it does not depend on a terminating zero.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    net::collect_body(c, answer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        // Status 0 means that no response line arrived. A transfer that breaks off after a 200 has
        // a status and an error code, and goes on to the checks below.
        if (status == 0) return no_answer(base, url, code, error_text);
        // The server answered but its body could not be read whole.
        if (answer.too_large) return CoreError::chat("ответ сервера «Ворны» слишком велик");
        return CoreError::chat(error_text[0] != 0 ? error_text : curl_easy_strerror(code));
    }
    // With redirects not followed, a 302 ends here as a failure.
    if (status < 200 || status > 299) {
        return CoreError::chat(service_failure_text(static_cast<int>(status), net::status_reason(status), answer.text));
    }
    auto value = json::parse_strict(answer.text);
    if (!value) return CoreError::chat("сервер «Ворны»: непонятный ответ: " + value.error().detail());
    return std::move(*value);
}

}  // namespace vrk::chat
