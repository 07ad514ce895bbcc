// Downloading the contacts of one CardDAV account: the principal found at
// well-known paths, its address-book home, the address books there, and each
// book read with the cheapest request the server answers usefully. It stores
// nothing; keeping the contacts is book_links.hpp's, the transport is the
// WebDAV client's (core/calendar/caldav/dav_client.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/book/book_entries.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "core/error/result.hpp"

namespace vrk::book {

// Every contact of every address book of the account, each address once (its
// first occurrence wins), in the order found. 401 (and 403 to a depth-0
// PROPFIND) is the authorisation error, with the app-password hint when the
// base URL names yandex; other statuses and transport failures are contacts
// errors; no address book at all is "не найдено: адресные книги на сервере".
// One request at a time; no lock is taken.
boost::asio::awaitable<Result<std::vector<BookEntry>>> carddav_fetch_contacts(
    const calendar::caldav::DavClient& client);

// The same with a client made for the address and the sign-in; a client that
// cannot be made (an http address of another computer) is the answer's error.
boost::asio::awaitable<Result<std::vector<BookEntry>>> carddav_fetch_contacts(const std::string& url, const std::string& user,
                                                                             const std::string& password);

// One PROPFIND or REPORT with the client's authorisation, the depth and an
// XML body; the answer text for status 200–299.
boost::asio::awaitable<Result<std::string>> carddav_request(const calendar::caldav::DavClient& client,
                                                            std::string method, std::string href,
                                                            std::string depth, std::string body);

// The address-data texts of a multistatus answer that hold "BEGIN:VCARD".
std::vector<std::string> vcards_from_multistatus(std::string_view multistatus);

// "<d:href>…</d:href>" with "&", "<" and ">" escaped.
std::string multiget_href_element(std::string_view href);

// The address, or the authorisation error asking for one.
Result<std::string> require_carddav_url(const std::optional<std::string>& url);

}  // namespace vrk::book
