// Finding a CalDAV account's calendars: against a real Radicale (principal,
// home, the event calendars among the collections, refused passwords with the
// provider's hint) and against a scripted server for what Radicale never does
// (redirects to other hosts, 404 on every path, answers that are not XML).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/calendar/caldav/caldav_requests.hpp"
#include "core/calendar/caldav/discovery.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/caldav/scripted_dav_server.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/radicale.hpp"

namespace vrk::calendar::caldav {
namespace {

using test::RadicaleServer;
using test::ScriptedAnswer;
using test::ScriptedDavServer;
using test::SeenRequest;

constexpr const char* kUser = "anna@example.org";
constexpr const char* kPassword = "secret";

DavClient client_for(const std::string& url, const std::string& password = kPassword) {
    auto client = dav_http_client(url, kUser, password);
    if (!client.ok()) throw std::runtime_error(client.error().text());
    return *client;
}

// Creates a calendar collection the way a calendar program would.
void make_calendar(const RadicaleServer& server, const std::string& path,
                   const std::string& props) {
    const long status = test::dav_status(
        client_for(server.url()), "MKCALENDAR", path,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
        "xmlns:I=\"http://apple.com/ns/ical/\"><D:set><D:prop>" +
            props + "</D:prop></D:set></C:mkcalendar>");
    ASSERT_EQ(status, 201) << server.log();
}

// Discovery run to its end.
Result<std::vector<DavCalendar>> discover(const DavClient& client) {
    return test::run_dav(discover_calendars(client));
}
Result<std::string> request(const DavClient& client, const std::string& method, const std::string& href) {
    return test::run_dav(caldav_request(client, method, href, "0", ""));
}
std::optional<std::string> well_known(const DavClient& client) {
    return test::run_dav(caldav_well_known(client));
}

class RadicaleDiscovery : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new RadicaleServer({{kUser, kPassword}, {"boris@example.org", "other"}});
        make_calendar(
            *server_, "/anna@example.org/work/",
            "<D:displayname>Работа</D:displayname><I:calendar-color>#FF0000FF</I:calendar-color>"
            "<C:supported-calendar-component-set><C:comp "
            "name=\"VEVENT\"/></C:supported-calendar-component-set>");
        make_calendar(*server_, "/anna@example.org/todo/",
                      "<D:displayname>Дела</D:displayname><C:supported-calendar-component-set>"
                      "<C:comp name=\"VTODO\"/></C:supported-calendar-component-set>");
        make_calendar(*server_, "/anna@example.org/home/", "");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static RadicaleServer* server_;
};
RadicaleServer* RadicaleDiscovery::server_ = nullptr;

TEST_F(RadicaleDiscovery, FindsTheEventCalendarsOfTheUser) {
    auto calendars = discover(client_for(server_->url() + "/"));
    ASSERT_TRUE(calendars.ok()) << calendars.error().text() << "\n" << server_->log();
    std::vector<std::string> hrefs;
    for (const auto& c : *calendars) hrefs.push_back(c.href);
    std::sort(hrefs.begin(), hrefs.end());
    EXPECT_EQ(hrefs,
              (std::vector<std::string>{"/anna%40example.org/home/", "/anna%40example.org/work/"}));
    for (const auto& c : *calendars) {
        const DavCalendar expected = c.href.ends_with("/work/")
                                         ? DavCalendar{c.href, "Работа", "#FF0000FF"}
                                         : DavCalendar{c.href, "anna@example.org/home", ""};
        EXPECT_EQ(c, expected);
    }
}

TEST(RadicaleSignIn, UnicodeNamesSignInAndRedirectsToPlainHttpAreNotFollowed) {
    RadicaleServer server(std::vector<RadicaleServer::User>{{"анна", "пароль"}});
    auto client = dav_http_client(server.url() + "/", "анна", "пароль");
    ASSERT_TRUE(client.ok()) << client.error().text();
    EXPECT_EQ(client->authorization, "Basic 0LDQvdC90LA60L/QsNGA0L7Qu9GM");
    auto listed = request(*client, "PROPFIND", "/");
    EXPECT_TRUE(listed.ok()) << (listed.ok() ? "" : listed.error().text()) << server.log();

    // A server that sends the client on to plain http, here to the Radicale
    // itself: the password would travel in clear, so the redirect is not taken.
    ScriptedDavServer mover([&](const SeenRequest&) {
        return ScriptedAnswer{301, {{"Location", server.url() + "/"}}, ""};
    });
    auto moved_client = dav_http_client(mover.url(), "анна", "пароль");
    ASSERT_TRUE(moved_client.ok());
    auto moved = request(*moved_client, "PROPFIND", "/");
    ASSERT_FALSE(moved.ok());
    EXPECT_NE(moved.error().text().find("Protocol \"http\" not supported"), std::string::npos)
        << moved.error().text();
    EXPECT_EQ(mover.requests().size(), 1u);
}

TEST_F(RadicaleDiscovery, RefusedPasswordsCarryTheProvidersHint) {
    struct Case {
        std::string url;
        std::string password;
        std::string error;
    };
    const std::vector<Case> cases = {
        {server_->url(), "wrong", "авторизация: календарь не принял адрес или пароль"},
        // Radicale forbids the paths under a user that is not the caller's.
        {server_->url() + "/yandex", kPassword,
         "авторизация: календарь не принял пароль — нужен пароль приложения для календаря (Яндекс "
         "ID → "
         "Безопасность → Пароли приложений → Календарь CalDAV)"},
        {server_->url() + "/mail.ru", kPassword,
         "авторизация: календарь не принял пароль — нужен пароль для внешнего приложения (Почта "
         "Mail → Настройки → "
         "Все настройки → Безопасность → Пароли для внешних приложений) с доступом к календарю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto calendars = discover(client_for(c.url, c.password));
        ASSERT_FALSE(calendars.ok());
        EXPECT_EQ(calendars.error().text(), c.error);
    }
}

TEST_F(RadicaleDiscovery, AccountWithoutCalendarsIsNotFound) {
    auto boris = dav_http_client(server_->url(), "boris@example.org", "other");
    auto none = discover(*boris);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "не найдено: календари на сервере");
}

// ---- servers Radicale cannot play --------------------------------------------

constexpr const char* kHome =
    "<d:multistatus "
    "xmlns:d=\"DAV:\"><d:response><d:href>/p/</d:href><d:propstat><d:prop><c:calendar-home-set "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:href>/home/</d:href></c:calendar-home-set></"
    "d:prop></d:propstat>"
    "</d:response></d:multistatus>";
constexpr const char* kPrincipal =
    "<d:multistatus "
    "xmlns:d=\"DAV:\"><d:response><d:href>/</d:href><d:propstat><d:prop><d:current-user-principal>"
    "<d:href>/p/</d:href></d:current-user-principal></d:prop></d:propstat></d:response></"
    "d:multistatus>";

std::string listing_with(const std::string& name) {
    return "<d:multistatus "
           "xmlns:d=\"DAV:\"><d:response><d:href>/home/cal/</"
           "d:href><d:propstat><d:prop><d:resourcetype>"
           "<d:collection/><c:calendar "
           "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"/></d:resourcetype><d:displayname>" +
           name + "</d:displayname></d:prop></d:propstat></d:response></d:multistatus>";
}

bool asks_for(const SeenRequest& r, const char* property) {
    return r.body.find(property) != std::string::npos;
}

std::vector<std::string> probed_paths(const ScriptedDavServer& server) {
    std::vector<std::string> paths;
    for (const auto& r : server.requests())
        if (asks_for(r, "current-user-principal") || r.path.ends_with("/.well-known/caldav"))
            paths.push_back(r.method + " " + r.path);
    return paths;
}

TEST(ScriptedDiscovery, WellKnownRedirectToAnotherHostGivesTheFirstPath) {
    ScriptedDavServer server([](const SeenRequest& r) -> ScriptedAnswer {
        if (r.path == "/.well-known/caldav")
            return {301, {{"Location", "https://other.example.org/dav/calendars/"}}, ""};
        if (r.path == "/dav/calendars/" && asks_for(r, "current-user-principal"))
            return {207, {}, kPrincipal};
        if (r.path == "/p/") return {207, {}, kHome};
        if (r.path == "/home/") return {207, {}, listing_with("Работа")};
        return {404, {}, ""};
    });
    auto calendars = discover(client_for(server.url()));
    ASSERT_TRUE(calendars.ok()) << calendars.error().text();
    EXPECT_EQ(*calendars, (std::vector<DavCalendar>{{"/home/cal/", "Работа", ""}}));
    EXPECT_EQ(probed_paths(server), (std::vector<std::string>{"PROPFIND /.well-known/caldav",
                                                              "PROPFIND /dav/calendars/"}));
    const auto first = server.requests().front();
    EXPECT_EQ(first.body, "");  // the probe carries no body and no content type
    for (const auto& [name, value] : first.headers) EXPECT_NE(name, "Content-Type");
}

TEST(ScriptedDiscovery, NotFoundEverywhere) {
    ScriptedDavServer server([](const SeenRequest&) {
        return ScriptedAnswer{404, {}, "nothing here"};
    });
    // Elsewhere the root stands in for the principal, and its own 404 ends the search.
    auto plain = discover(client_for(server.url()));
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().text(), "календарь: CalDAV PROPFIND /: 404 Not Found");
    EXPECT_EQ(
        probed_paths(server),
        (std::vector<std::string>{"PROPFIND /.well-known/caldav", "PROPFIND /",
                                  "PROPFIND /dav/cal/", "PROPFIND /dav/", "PROPFIND /caldav/"}));
    // On Yandex the failure of the last probe is the answer.
    auto yandex = discover(client_for(server.url() + "/yandex/"));
    ASSERT_FALSE(yandex.ok());
    EXPECT_EQ(yandex.error().text(), "календарь: CalDAV PROPFIND /caldav/: 404 Not Found");
}

TEST(ScriptedDiscovery, RefusalOnTheFirstProbeEndsTheSearch) {
    ScriptedDavServer server([](const SeenRequest& r) -> ScriptedAnswer {
        if (r.path == "/.well-known/caldav")
            return {207, {}, kPrincipal};  // no redirect: no path from it
        return {401, {{"WWW-Authenticate", "Basic realm=\"x\""}}, ""};
    });
    auto calendars = discover(client_for(server.url()));
    ASSERT_FALSE(calendars.ok());
    EXPECT_EQ(calendars.error().text(), "авторизация: календарь не принял адрес или пароль");
    EXPECT_EQ(probed_paths(server),
              (std::vector<std::string>{"PROPFIND /.well-known/caldav", "PROPFIND /"}));
}

TEST(ScriptedDiscovery, PrincipalWithoutHomeIsTheHome) {
    ScriptedDavServer server([](const SeenRequest& r) -> ScriptedAnswer {
        if (r.path == "/.well-known/caldav") return {301, {{"Location", "/caldav/"}}, ""};
        if (r.path == "/caldav/" && asks_for(r, "current-user-principal"))
            return {207, {}, kPrincipal};
        if (r.path == "/p/" && asks_for(r, "calendar-home-set"))
            return {207, {}, "<d:multistatus/>"};
        if (r.path == "/p/" && asks_for(r, "resourcetype"))
            return {207, {}, listing_with("Личный")};
        return {500, {}, ""};
    });
    auto calendars = discover(client_for(server.url()));
    ASSERT_TRUE(calendars.ok()) << calendars.error().text();
    EXPECT_EQ(calendars->front().name, "Личный");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].body,
              "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\" "
              "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
              "xmlns:a=\"http://apple.com/ns/ical/\"><d:prop><d:resourcetype/><d:displayname/>"
              "<c:supported-calendar-component-set/><a:calendar-color/></d:prop></d:propfind>");
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& header : requests[3].headers)
        if (header.first == "Authorization" || header.first == "Depth" ||
            header.first == "Content-Type")
            sent.push_back(header);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                        {"Authorization", client_for(server.url()).authorization},
                        {"Depth", "1"},
                        {"Content-Type", "application/xml; charset=utf-8"}}));
}

TEST(ScriptedDiscovery, ListingsThatAreNotUtf8OrNotXml) {
    struct Case {
        const char* what;
        std::string listing;
        std::optional<std::string> name;  // nothing: the not-found error
    };
    const std::vector<Case> cases = {
        {"a Latin-1 name", listing_with("R\xE9union"), "R\xEF\xBF\xBDunion"},
        {"an HTML error page", "<html><body>Service down</body></html>", std::nullopt},
        {"a body cut off", listing_with("Работа").substr(0, 120), std::nullopt},
        {"bytes that are no text at all", std::string("\xFF\xFE\x00\x01<response", 13),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDavServer server([&](const SeenRequest& r) -> ScriptedAnswer {
            if (asks_for(r, "current-user-principal")) return {207, {}, kPrincipal};
            if (asks_for(r, "calendar-home-set")) return {207, {}, kHome};
            if (asks_for(r, "resourcetype")) return {207, {}, c.listing};
            return {404, {}, ""};
        });
        auto calendars = discover(client_for(server.url()));
        if (c.name) {
            ASSERT_TRUE(calendars.ok()) << calendars.error().text();
            EXPECT_EQ(calendars->front().name, *c.name);
        } else {
            ASSERT_FALSE(calendars.ok());
            EXPECT_EQ(calendars.error().text(), "не найдено: календари на сервере");
        }
    }
}

TEST(ScriptedDiscovery, RequestFailuresInTheirWords) {
    const auto nobody =
        client_for("http://127.0.0.1:" + std::to_string(test::free_loopback_port()));
    auto refused = request(nobody, "PROPFIND", "/");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(
        refused.error().text().starts_with("календарь: нет соединения с сервером календаря: "))
        << refused.error().text();
    EXPECT_EQ(well_known(nobody), std::nullopt);

    auto bad_method = request(nobody, "PROP FIND", "/");
    EXPECT_EQ(bad_method.error().text(), "календарь: invalid HTTP method");

    ScriptedDavServer server([](const SeenRequest& r) -> ScriptedAnswer {
        if (r.path == "/gone/") return {410, {}, ""};
        if (r.path == "/odd/") return {599, {}, ""};
        if (r.path == "/dropped/") return {.hang_up = true};
        return {301, {{"Location", "https://dav.example.org"}}, ""};
    });
    const auto client = client_for(server.url());
    EXPECT_EQ(request(client, "PROPFIND", "/gone/").error().text(),
              "календарь: CalDAV PROPFIND /gone/: 410 Gone");
    EXPECT_EQ(request(client, "PROPFIND", "/odd/").error().text(),
              "календарь: CalDAV PROPFIND /odd/: 599 <unknown status code>");
    EXPECT_EQ(request(client, "PROPFIND", "/dropped/").error().text(),
              "календарь: запрос к " + server.url() + "/dropped/ не удался: Empty reply from server");
    EXPECT_EQ(well_known(client), "/");
}

}  // namespace
}  // namespace vrk::calendar::caldav
