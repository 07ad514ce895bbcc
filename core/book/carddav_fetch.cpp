/*
 * Downloads all contacts of a CardDAV account and turns them into book entries. Discovery goes in
 * fixed steps, each needing the href found by the one before: principal, address-book home, then
 * the collections marked as address books. Each book is read by a query for full cards, and if
 * that brings none, by listing its members and fetching them in batches or singly. Requests other
 * than the single GETs go through carddav_request, which turns transport failures and HTTP
 * statuses into CoreErrors. Nothing is stored here.
 */
#include "core/book/carddav_fetch.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "core/book/vcard_reader.hpp"
#include "core/calendar/caldav/dav_xml.hpp"
#include "core/calendar/caldav/http_exchange.hpp"
#include "core/net/http_client.hpp"
#include "core/net/status_reason.hpp"
#include "core/text/replace.hpp"

namespace vrk::book {
namespace {

namespace caldav = calendar::caldav;
using boost::asio::awaitable;

// Where servers put the principal, most specific first.
constexpr std::string_view kCandidatePaths[] = {"/.well-known/carddav", "/", "/dav/card/", "/dav/", "/carddav/"};
// Hrefs per multiget, which servers accept without tiring.
constexpr std::size_t kMultigetChunk = 100;
// Single GETs are the slow road; a book beyond this is read in part.
constexpr std::size_t kGetLimit = 3000;

constexpr std::string_view kPrincipalBody =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:"><d:prop><d:current-user-principal/></d:prop></d:propfind>)";
constexpr std::string_view kHomeSetBody =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav"><d:prop><card:addressbook-home-set/></d:prop></d:propfind>)";
constexpr std::string_view kCollectionsBody =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>)";
// Asks only for cards with an EMAIL property, which spares downloading the others. kQueryBody is
// the same query without the filter, for servers that refuse it or answer it without card data.
constexpr std::string_view kQueryWithEmailBody =
    R"(<?xml version="1.0" encoding="utf-8"?><card:addressbook-query xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav"><d:prop><d:getetag/><card:address-data/></d:prop><card:filter test="anyof"><card:prop-filter name="EMAIL"/></card:filter></card:addressbook-query>)";
constexpr std::string_view kQueryBody =
    R"(<?xml version="1.0" encoding="utf-8"?><card:addressbook-query xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav"><d:prop><d:getetag/><card:address-data/></d:prop></card:addressbook-query>)";
// Asks for no card data, only for what it takes to learn the hrefs for a multiget.
constexpr std::string_view kListingBody =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:"><d:prop><d:getetag/><d:getcontenttype/></d:prop></d:propfind>)";
// The href elements of one batch go between this and kMultigetTail; the three together make one
// XML document.
constexpr std::string_view kMultigetHead =
    R"(<?xml version="1.0" encoding="utf-8"?><card:addressbook-multiget xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav"><d:prop><d:getetag/><card:address-data/></d:prop>)";
constexpr std::string_view kMultigetTail = "</card:addressbook-multiget>";

// The address decides the wording: where it contains "yandex", the user is told which kind of app
// password to create, as the ordinary one is not accepted.
CoreError refused_password(std::string_view base_url) {
    if (base_url.find("yandex") != std::string_view::npos)
        return CoreError::auth(
            "контакты не приняли пароль — нужен пароль приложения с типом «Контакты» "
            "(Яндекс ID → Безопасность → Пароли приложений)");
    return CoreError::auth("сервер контактов не принял адрес или пароль");
}

// A cause already contained in the text is left out. The text "timeout" with the causes "timeout"
// and "refused" becomes "timeout: refused".
CoreError transport_failure(const caldav::HttpFailure& failure) {
    std::string text = failure.text;
    for (const auto& cause : failure.causes) {
        if (text.find(cause) != std::string::npos) continue;
        text += ": ";
        text += cause;
    }
    return CoreError::contacts("сервер контактов: " + text);
}

CoreError nothing_found() { return CoreError::not_found("адресные книги на сервере"); }

std::string_view without_trailing_slashes(std::string_view href) {
    while (href.ends_with('/')) href.remove_suffix(1);
    return href;
}

// The block hrefs of a listing that name contacts, not the collection itself
// or a sub-collection; a path-only href of the collection must match a
// full-URL book href too.
std::vector<std::string> contact_hrefs(const std::vector<caldav::DavResponseBlock>& blocks,
                                       std::string_view book_href) {
    // Without its trailing slashes, the collection's href equals the same href written without
    // one, so the server's entry for the book itself is not taken for a contact.
    const std::string_view book = without_trailing_slashes(book_href);
    std::vector<std::string> hrefs;
    for (const auto& block : blocks) {
        const std::string_view href = block.href;
        if (href.empty() || href.ends_with('/') || href == book) continue;
        if (href.size() <= book.size() && book.ends_with(href)) continue;
        hrefs.push_back(block.href);
    }
    return hrefs;
}

// Never fails: a card that cannot be fetched is missing from the answer, so one broken card does
// not cost the user the rest of the book.
awaitable<std::vector<std::string>> vcards_one_by_one(const caldav::DavClient& client,
                                                      const std::vector<std::string>& hrefs) {
    std::vector<std::string> vcards;
    const std::size_t limit = std::min(hrefs.size(), kGetLimit);
    for (std::size_t i = 0; i < limit; ++i) {
        net::HttpRequest request;
        request.method = "GET";
        // Listings may give a path or a full URL, so the href is resolved against the server's
        // base first.
        request.url = caldav::dav_resolve_href(client.base_url, hrefs[i]);
        request.headers = {{"Authorization", client.authorization}};
        const auto outcome = co_await caldav::dav_send(client, std::move(request));
        const auto* answer = std::get_if<caldav::HttpAnswer>(&outcome);
        if (answer && answer->status >= 200 && answer->status <= 299) vcards.push_back(answer->body);
    }
    co_return vcards;
}

// Tries the cheapest way first and falls back step by step. An empty list is a valid answer and
// means a book without cards; an error comes back only when the listing fails as well.
awaitable<Result<std::vector<std::string>>> book_vcards(const caldav::DavClient& client, const std::string& href) {
    // Keeps the latest query error. If the listing fails too, this one is reported in preference
    // to the listing's own.
    std::optional<CoreError> remembered;
    for (const std::string_view body : {kQueryWithEmailBody, kQueryBody}) {
        auto answer = co_await carddav_request(client, "REPORT", href, "1", std::string(body));
        if (!answer.ok()) {
            remembered = std::move(answer).error();
            continue;
        }
        auto vcards = vcards_from_multistatus(*answer);
        if (!vcards.empty()) co_return vcards;
        // An answer without any response block means nothing matched, so the book counts as empty
        // and no further way is tried. Blocks without card data mean the server left the cards
        // out, and the next way is worth a request.
        if (caldav::dav_response_blocks(*answer).empty()) co_return std::vector<std::string>{};
    }

    auto listing = co_await carddav_request(client, "PROPFIND", href, "1", std::string(kListingBody));
    if (!listing.ok()) co_return remembered ? std::move(*remembered) : std::move(listing).error();
    const auto hrefs = contact_hrefs(caldav::dav_response_blocks(*listing), href);

    std::vector<std::string> vcards;
    // With 250 hrefs this sends batches of 100, 100 and 50. With none it sends nothing and the
    // book is empty.
    for (std::size_t start = 0; start < hrefs.size(); start += kMultigetChunk) {
        std::string body(kMultigetHead);
        for (std::size_t i = start; i < std::min(hrefs.size(), start + kMultigetChunk); ++i)
            body += multiget_href_element(hrefs[i]);
        body += kMultigetTail;
        auto answer = co_await carddav_request(client, "REPORT", href, "1", std::move(body));
        // A server without multiget still serves each card on its own.
        if (!answer.ok()) co_return co_await vcards_one_by_one(client, hrefs);
        for (auto& vcard : vcards_from_multistatus(*answer)) vcards.push_back(std::move(vcard));
    }
    co_return vcards;
}

// Asks the candidate paths in order and takes the first principal named. A path that fails, or
// answers without one, leads on to the next.
awaitable<Result<std::string>> principal_href(const caldav::DavClient& client) {
    std::optional<CoreError> remembered;
    for (const std::string_view path : kCandidatePaths) {
        auto answer = co_await carddav_request(client, "PROPFIND", std::string(path), "0", std::string(kPrincipalBody));
        if (!answer.ok()) {
            // A refused password ends the search at once; asking the other paths with the same one
            // would only bury the useful message under a later error.
            if (answer.error().kind() == CoreError::Kind::Auth) co_return std::move(answer).error();
            remembered = std::move(answer).error();
            continue;
        }
        for (const auto& block : caldav::dav_response_blocks(*answer))
            if (auto href = caldav::element_href(block.text, "current-user-principal")) co_return std::move(*href);
    }
    // The last request error if there was one; otherwise the server answered everywhere but named
    // no principal, which reads as having no address books.
    co_return remembered ? std::move(*remembered) : nothing_found();
}

}  // namespace

// The texts are taken by value because the coroutine keeps using them after it suspends, when a
// caller's temporary could be gone. `client` is only a reference and must outlive the await.
awaitable<Result<std::string>> carddav_request(const caldav::DavClient& client, std::string method,
                                               std::string href, std::string depth, std::string body) {
    if (!net::is_http_method(method)) co_return CoreError::contacts("invalid HTTP method");
    net::HttpRequest request;
    request.method = method;
    request.url = caldav::dav_resolve_href(client.base_url, href);
    // Depth "0" asks about the resource alone, "1" about its direct members as well.
    request.headers = {{"Authorization", client.authorization},
                       {"Depth", depth},
                       {"Content-Type", "application/xml; charset=utf-8"}};
    request.body = std::move(body);
    const auto outcome = co_await caldav::dav_send(client, std::move(request));
    if (const auto* failure = std::get_if<caldav::HttpFailure>(&outcome)) co_return transport_failure(*failure);
    const auto& answer = std::get<caldav::HttpAnswer>(outcome);
    // A 403 means a refused login only for the discovery requests on a single resource. For a
    // REPORT or a listing it may concern just that request, so it becomes an ordinary contacts
    // error.
    if (answer.status == 401 || (answer.status == 403 && method == "PROPFIND" && depth == "0"))
        co_return refused_password(client.base_url);
    if (answer.status >= 200 && answer.status <= 299) co_return answer.body;
    co_return CoreError::contacts("CardDAV " + method + " " + href + ": " + net::status_line(answer.status));
}

std::vector<std::string> vcards_from_multistatus(std::string_view multistatus) {
    std::vector<std::string> vcards;
    // A block whose card data is absent or holds no card is skipped without an error. An empty
    // result therefore does not tell an empty book from a server that omits the data; book_vcards
    // looks at the blocks for that.
    for (const auto& block : caldav::dav_response_blocks(multistatus))
        if (auto data = caldav::xml_tag_text(block.text, "address-data"); data && data->find("BEGIN:VCARD") != std::string::npos)
            vcards.push_back(std::move(*data));
    return vcards;
}

std::string multiget_href_element(std::string_view href) {
    // The ampersand must go first: the later replacements bring in ampersands of their own, which
    // would otherwise be escaped a second time.
    std::string escaped = text::replace_all(href, "&", "&amp;");
    escaped = text::replace_all(escaped, "<", "&lt;");
    escaped = text::replace_all(escaped, ">", "&gt;");
    return "<d:href>" + escaped + "</d:href>";
}

Result<std::string> require_carddav_url(const std::optional<std::string>& url) {
    // Only a missing url is refused; the text itself is not checked here.
    if (url) return *url;
    return CoreError::auth("укажите адрес сервера контактов (CardDAV)");
}

awaitable<Result<std::vector<BookEntry>>> carddav_fetch_contacts(const caldav::DavClient& client) {
    auto principal = co_await principal_href(client);
    if (!principal.ok()) co_return std::move(principal).error();

    auto home_answer = co_await carddav_request(client, "PROPFIND", *principal, "0", std::string(kHomeSetBody));
    if (!home_answer.ok()) co_return std::move(home_answer).error();
    // The principal stands in as the home when the server names no home set.
    std::string home = *principal;
    for (const auto& block : caldav::dav_response_blocks(*home_answer))
        if (auto href = caldav::element_href(block.text, "addressbook-home-set")) {
            home = std::move(*href);
            break;
        }

    auto collections = co_await carddav_request(client, "PROPFIND", home, "1", std::string(kCollectionsBody));
    if (!collections.ok()) co_return std::move(collections).error();
    std::vector<std::string> books;
    // Searches for the bare word, so the server's choice of namespace prefix does not matter.
    // Plain folders and other collections in the home are left out.
    for (const auto& block : caldav::dav_response_blocks(*collections))
        if (auto type = caldav::xml_tag_text(block.text, "resourcetype"); type && type->find("addressbook") != std::string::npos)
            books.push_back(block.href);
    if (books.empty()) co_return nothing_found();

    std::vector<BookEntry> entries;
    // Shared by all books, so an address found in two of them is kept once, from the book listed
    // first.
    std::unordered_set<std::string> seen;
    for (const auto& book : books) {
        auto vcards = co_await book_vcards(client, book);
        // One unreadable book fails the whole fetch, so a list lacking that book's people is not
        // passed off as complete.
        if (!vcards.ok()) co_return std::move(vcards).error();
        for (const auto& vcard : *vcards)
            for (auto& entry : parse_vcards(vcard))
                if (seen.insert(entry.email).second) entries.push_back(std::move(entry));
    }
    co_return entries;
}

awaitable<Result<std::vector<BookEntry>>> carddav_fetch_contacts(const std::string& url, const std::string& user,
                                                                const std::string& password) {
    auto client = caldav::dav_http_client(url, user, password);
    if (!client.ok()) co_return std::move(client).error();
    // Awaited rather than returned as it is, because `client` lives in this coroutine and the
    // inner one holds a reference to it.
    co_return co_await carddav_fetch_contacts(*client);
}

}  // namespace vrk::book
