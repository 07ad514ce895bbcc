// Reading WebDAV answers without an XML parser: elements by local name under
// any prefix, entities and CDATA, which collections are event calendars, and
// answers that are broken or not XML at all, which must give nothing rather
// than fail. Also the small texts the CalDAV client builds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/net/status_reason.hpp"
#include "core/calendar/caldav/calendar_listing.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "core/calendar/caldav/dav_xml.hpp"
#include "core/calendar/caldav/discovery.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/http_exchange.hpp"

namespace vrk::calendar::caldav {
namespace {

TEST(DavXml, ElementTextUnderAnyPrefix) {
    struct Case {
        const char* text;
        const char* name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"<D:href>/a&amp;b/</D:href>", "href", "/a&b/"},
        {"<cal:calendar-color> #FF0000 </cal:calendar-color>", "calendar-color", "#FF0000"},
        {"<d:displayname><![CDATA[Работа]]></d:displayname>", "displayname", "Работа"},
        {"<d:HREF>/x</d:HREF>", "href", std::nullopt},
        {"<d:hrefs>/x</d:hrefs>", "href", std::nullopt},
        {"<href xmlns=\"DAV:\">\n  /plain/\n</href>", "href", "/plain/"},
        {"<x>&lt;a&gt; &quot;q&quot; &apos;s&apos; a&#13;b&#xD;c &amp;lt;</x>", "x",
         "<a> \"q\" 's' a\rb\rc &lt;"},
        {"<d:displayname/><d:getetag>1</d:getetag>", "displayname", std::nullopt},
        {"no xml at all", "href", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xml_tag_text(c.text, c.name), c.expected);
    }
}

TEST(DavXml, ResponseBlocksKeepOrderAndDropThoseWithoutHref) {
    const std::string answer =
        "<D:multistatus xmlns:D=\"DAV:\">"
        "<D:response><D:href>/one/</D:href><D:status>HTTP/1.1 200 OK</D:status></D:response>"
        "<D:response><D:propstat/></D:response>"
        "<response xmlns=\"DAV:\"><href>https://dav.example.org/two/</href></response>"
        "</D:multistatus>";
    const auto blocks = dav_response_blocks(answer);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].href, "/one/");
    EXPECT_EQ(blocks[1].href, "https://dav.example.org/two/");
    EXPECT_EQ(
        element_href("<d:current-user-principal><d:href>/p/</d:href></d:current-user-principal>",
                     "current-user-principal"),
        "/p/");
    EXPECT_EQ(
        element_href("<d:current-user-principal><d:unauthenticated/></d:current-user-principal>",
                     "current-user-principal"),
        std::nullopt);
}

TEST(DavXml, CalendarListing) {
    struct Case {
        const char* what;
        std::string answer;
        std::vector<DavCalendar> expected;
    };
    const std::string radicale_like =
        "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
        "xmlns:ICAL=\"http://apple.com/ns/ical/\">"
        "<response><href>/anna/</href><propstat><prop><resourcetype><principal /><collection "
        "/></resourcetype></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat><propstat><prop><displayname "
        "/><C:supported-calendar-component-set />"
        "<ICAL:calendar-color /></prop><status>HTTP/1.1 404 Not "
        "Found</status></propstat></response>"
        "<response><href>/anna/work/</href><propstat><prop><resourcetype><C:calendar /><collection "
        "/></resourcetype>"
        "<displayname>Работа</displayname><C:supported-calendar-component-set><C:comp "
        "name=\"VEVENT\" />"
        "</C:supported-calendar-component-set><ICAL:calendar-color>#FF0000FF</"
        "ICAL:calendar-color></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat></response>"
        "<response><href>/anna/todo/</href><propstat><prop><resourcetype><C:calendar /><collection "
        "/></resourcetype>"
        "<displayname>Дела</displayname><C:supported-calendar-component-set><C:comp name=\"VTODO\" "
        "/>"
        "</C:supported-calendar-component-set></prop><status>HTTP/1.1 200 "
        "OK</status></propstat></response>"
        "<response><href>/anna/book/</href><propstat><prop><resourcetype><CR:addressbook "
        "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"/><collection "
        "/></resourcetype><displayname>Контакты</displayname>"
        "</prop></propstat></response></multistatus>";
    const std::vector<Case> cases = {
        {"only the event calendar of a home with a principal, a task list and a book",
         radicale_like,
         {{"/anna/work/", "Работа", "#FF0000FF"}}},
        {"absolute href, no name, no colour, no component set",
         "<d:multistatus "
         "xmlns:d=\"DAV:\"><d:response><d:href>https://cal.example.org/c/1/</d:href><d:propstat>"
         "<d:prop><d:resourcetype><d:collection/><cal:calendar "
         "xmlns:cal=\"urn:ietf:params:xml:ns:caldav\"/>"
         "</d:resourcetype><d:displayname></d:displayname></d:prop></d:propstat></d:response></"
         "d:multistatus>",
         {{"https://cal.example.org/c/1/", "Календарь", ""}}},
        {"a calendar named after the Stalwart server",
         "<response><href>cal/</href><resourcetype><calendar/></resourcetype>"
         "<displayname>Stalwart Calendar (Anna)</displayname></response>",
         {{"cal/", "Ворна Календарь · anna", ""}}},
        {"a name with entities",
         "<response><href>/a%20b/</href><resourcetype><calendar/></resourcetype>"
         "<displayname>R&amp;D &lt;2026&gt;</displayname></response>",
         {{"/a%20b/", "R&D <2026>", ""}}},
        {"a body cut off in the middle",
         radicale_like.substr(0, radicale_like.find("<displayname>Работа")),
         {}},
        {"not XML", "<html><body>502 Bad Gateway</body></html>", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_calendar_responses(c.answer), c.expected);
    }
}

TEST(DavXml, DisplayNames) {
    EXPECT_EQ(calendar_display_name("Stalwart Calendar"), "Ворна Календарь");
    EXPECT_EQ(calendar_display_name("Stalwart Calendar (Anna)"), "Ворна Календарь · anna");
    EXPECT_EQ(calendar_display_name("STALWART Календарь Отдела"), "Ворна Календарь · отдела");
    EXPECT_EQ(calendar_display_name("Работа"), "Работа");
    EXPECT_EQ(calendar_display_name("Calendar"), "Calendar");
}

TEST(DavClient, HrefsResolveAgainstTheBaseUrl) {
    struct Case {
        const char* href;
        const char* url;
    };
    const std::vector<Case> cases = {
        {"/calendars/anna/", "https://dav.example.org/calendars/anna/"},
        {"calendars/anna/", "https://dav.example.org/calendars/anna/"},
        {"https://other.example.org/x/", "https://other.example.org/x/"},
        {"", "https://dav.example.org/"},
        {"HTTPS://other.example.org/", "https://dav.example.org/HTTPS://other.example.org/"},
        {"htt", "https://dav.example.org/htt"},
        {"/a/../b//c?d=%20", "https://dav.example.org/a/../b//c?d=%20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(dav_resolve_href("https://dav.example.org", c.href), c.url);
    }
}

TEST(DavClient, ANewEventsHrefKeepsOnlySafeCharactersOfItsUid) {
    EXPECT_EQ(caldav_event_href("/cal/home/", "vorna-1.2/x"), "/cal/home/vorna-1-2-x.ics");
    EXPECT_EQ(caldav_event_href("/cal/home//", "встреча"), "/cal/home/-------.ics");
    EXPECT_EQ(caldav_event_href("/cal", "a_B-9%2e"), "/cal/a_B-9-2e.ics");
}

TEST(DavClient, BaseUrlAndAuthorisation) {
    auto client = dav_http_client("https://dav.example.org/dav///", "anna@example.org", "pa:ss");
    ASSERT_TRUE(client.ok()) << client.error().text();
    EXPECT_EQ(client->base_url, "https://dav.example.org/dav");
    EXPECT_EQ(client->authorization, "Basic YW5uYUBleGFtcGxlLm9yZzpwYTpzcw==");
    // Surrounding space is kept, so it also keeps the slashes before it.
    EXPECT_EQ(dav_http_client(" https://dav.example.org/dav/// ", "a", "")->base_url,
              " https://dav.example.org/dav/// ");
    EXPECT_EQ(dav_http_client("https://x", "a", "")->authorization, "Basic YTo=");
}

TEST(DavClient, PlainHttpOnlyOnThisComputer) {
    const std::string refused =
        "календарь: адрес сервера календаря должен начинаться с https:// — по http пароль ушёл бы открытым";
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5232/", true},
        {"http://127.8.0.1/dav", true},
        {"HTTP://LocalHost:8080", true},
        {"http://[::1]:5232/dav", true},
        {"https://dav.example.org", true},
        {"http://dav.example.org/", false},
        {"Http://dav.example.org", false},
        {"  http://dav.example.org", false},
        {"http://127.0.0.1@dav.example.org/", false},  // the host is after the "@"
        {"http://127.0.0.1.example.org/", false},
        {"http://localhost.example.org/", false},
        {"http://[::2]/", false},
    };
    for (const auto& c : cases) {
        auto client = dav_http_client(c.url, "anna", "secret");
        EXPECT_EQ(client.ok(), c.accepted) << c.url;
        if (!client.ok()) EXPECT_EQ(client.error().text(), refused) << c.url;
    }
}

TEST(DavClient, FailedRequestTexts) {
    const HttpFailure refused{
        HttpFailure::Kind::NoConnection,
        "error sending request for url (http://127.0.0.1:1/)",
        {"Couldn't connect to server",
         "Failed to connect to 127.0.0.1 port 1: Couldn't connect to server"}};
    EXPECT_EQ(http_error_chain_text(refused).text(),
              "календарь: нет соединения с сервером календаря: Couldn't connect to server: Failed "
              "to connect to "
              "127.0.0.1 port 1: Couldn't connect to server");
    const HttpFailure slow{HttpFailure::Kind::TimedOut,
                           "error sending request for url (http://x/)",
                           {"Timeout was reached", "Timeout was reached"}};
    EXPECT_EQ(http_error_chain_text(slow).text(),
              "календарь: сервер календаря не ответил вовремя: Timeout was reached");
    const HttpFailure other{HttpFailure::Kind::Other,
                            "error sending request for url (http://x/)",
                            {"Failure when receiving data from the peer", "http://x/"}};
    EXPECT_EQ(http_error_chain_text(other).text(),
              "календарь: error sending request for url (http://x/): Failure when receiving data "
              "from the peer");

    EXPECT_EQ(net::status_line(404), "404 Not Found");
    EXPECT_EQ(net::status_line(207), "207 Multi-Status");
    EXPECT_EQ(net::status_line(599), "599 <unknown status code>");
    EXPECT_TRUE(net::is_http_method("PROPFIND"));
    EXPECT_FALSE(net::is_http_method("PROP FIND"));
    EXPECT_FALSE(net::is_http_method(""));
}

TEST(DavClient, PasswordLosesEveryWhiteSpace) {
    EXPECT_EQ(caldav_password("abcd efgh\tijkl\u00A0mnop\u3000q\u2028r\u0085s\r\n"),
              "abcdefghijklmnopqrs");
    EXPECT_EQ(caldav_password(" \u2003 "), "");
    EXPECT_EQ(caldav_password("пароль\u200B"),
              "пароль\u200B");  // zero-width space is no white space
    EXPECT_EQ(caldav_password(std::string("a \xFF b")),
              "a\xFF"
              "b");
}

}  // namespace
}  // namespace vrk::calendar::caldav
