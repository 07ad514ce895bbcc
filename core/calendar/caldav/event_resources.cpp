// Entity tags travel without their quotes inside the program and get them back
// in If-Match; a tag with bytes a header may not hold counts as none.
#include "core/calendar/caldav/event_resources.hpp"

#include "core/net/status_reason.hpp"

namespace vrk::calendar::caldav {
namespace {

// A missing header and one with a byte outside visible ASCII and tabs both give the empty string,
// which the functions below treat as having no tag.
std::string usable_etag(const HttpAnswer& answer) {
    const auto header = answer.header("etag");
    if (!header || !is_visible_ascii(*header)) return {};
    // The quotes come off at both ends, so "abc" in quotes becomes abc and the If-Match of a later
    // PUT or DELETE can add exactly one pair.
    std::string_view tag = *header;
    while (!tag.empty() && tag.front() == '"') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == '"') tag.remove_suffix(1);
    return std::string(tag);
}

// Plain ASCII ranges, so the result does not depend on the locale. A "/" or "%" fails the test,
// which keeps the uid within one path segment that needs no escaping.
bool href_safe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

// "/cal/" with the uid "a@b" gives "/cal/a-b.ics". An empty calendar href gives a path right under
// the root.
std::string caldav_event_href(std::string_view calendar_href, std::string_view uid) {
    while (!calendar_href.empty() && calendar_href.back() == '/') calendar_href.remove_suffix(1);
    std::string href(calendar_href);
    href += '/';
    // "é" is the bytes C3 A9: C3 adds the "-", then the inner loop steps over A9. A stray
    // continuation byte is below C0, starts no skipping and gets a "-" of its own.
    for (std::size_t i = 0; i < uid.size(); ++i) {
        const auto c = static_cast<unsigned char>(uid[i]);
        if (href_safe(uid[i])) {
            href += uid[i];
            continue;
        }
        href += '-';
        // The continuation bytes of a UTF-8 character belong to the one "-".
        while (c >= 0xC0 && i + 1 < uid.size() && (static_cast<unsigned char>(uid[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return href + ".ics";
}

// The href is taken by value because the coroutine still needs it for its error texts after the
// await; the client is only referenced and must outlive the call.
boost::asio::awaitable<Result<FetchedEvent>> caldav_get_event(const DavClient& client, std::string href) {
    net::HttpRequest request;
    request.method = "GET";
    request.url = dav_resolve_href(client.base_url, href);
    request.headers = {{"Authorization", client.authorization}};
    const HttpOutcome outcome = co_await dav_send(client, std::move(request));
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) co_return http_error_chain_text(*failure);
    const auto& answer = std::get<HttpAnswer>(outcome);
    if (answer.status < 200 || answer.status > 299)
        co_return CoreError::calendar("CalDAV GET " + href + ": " + net::status_line(answer.status));
    // http_exchange lets an answer stand with an empty body when reading broke off or ran out of
    // time, so a 200 alone does not prove that the event arrived.
    if (answer.body.empty()) co_return CoreError::calendar("CalDAV GET " + href + ": ответ не дочитан");
    co_return FetchedEvent{answer.body, usable_etag(answer)};
}

// The etag picks the condition: an empty one makes the request a creation, so replacing an
// existing resource needs the tag from an earlier GET or PUT.
boost::asio::awaitable<Result<std::string>> caldav_put_event(const DavClient& client, std::string href,
                                                             std::string text, std::string etag) {
    net::HttpRequest request;
    request.method = "PUT";
    request.url = dav_resolve_href(client.base_url, href);
    request.headers = {{"Authorization", client.authorization},
                       {"Content-Type", "text/calendar; charset=utf-8"}};
    if (etag.empty())
        request.headers.emplace_back("If-None-Match", "*");
    else
        request.headers.emplace_back("If-Match", "\"" + etag + "\"");
    request.body = std::move(text);
    const HttpOutcome outcome = co_await dav_send(client, std::move(request));
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) co_return http_error_chain_text(*failure);
    const auto& answer = std::get<HttpAnswer>(outcome);
    // Tested before the general range so that a failed condition gets its own message. A creation
    // ends here too when something already exists at the href.
    if (answer.status == 412)
        co_return CoreError::calendar("событие изменилось на сервере — синхронизируйте календарь и повторите");
    if (answer.status < 200 || answer.status > 299)
        co_return CoreError::calendar("CalDAV PUT: " + net::status_line(answer.status));
    // The status and headers are enough here, so an answer whose body was lost still counts as a
    // stored event.
    co_return usable_etag(answer);
}

boost::asio::awaitable<Result<DeleteOutcome>> caldav_delete_event(const DavClient& client, std::string href,
                                                                  std::string etag) {
    net::HttpRequest request;
    request.method = "DELETE";
    request.url = dav_resolve_href(client.base_url, href);
    request.headers = {{"Authorization", client.authorization}};
    // Without a tag the request carries no condition and removes whatever version the server
    // holds.
    if (!etag.empty()) request.headers.emplace_back("If-Match", "\"" + etag + "\"");
    const HttpOutcome outcome = co_await dav_send(client, std::move(request));
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) co_return http_error_chain_text(*failure);
    const auto& answer = std::get<HttpAnswer>(outcome);
    // A resource that is already gone is a result, not an error, so repeating a deletion that had
    // worked ends well. It must come before the range check, which would turn 404 into a failure.
    if (answer.status == 404 || answer.status == 410) co_return DeleteOutcome::absent;
    if (answer.status == 401 || answer.status == 403)
        co_return CoreError::auth("календарь не дал удалить встречу (" + net::status_line(answer.status) + ")");
    if (answer.status < 200 || answer.status > 299)
        co_return CoreError::calendar("CalDAV DELETE: " + net::status_line(answer.status));
    co_return DeleteOutcome::deleted;
}

}  // namespace vrk::calendar::caldav
