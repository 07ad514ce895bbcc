// The CardDAV contact download against scripted servers, for what Radicale
// never does: refusing at the first path, 404 everywhere, no address book,
// and a book that answers neither query nor multiget, read card by card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/book/carddav_fetch.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/caldav/scripted_dav_server.hpp"

namespace vrk::book {
namespace {

using test::ScriptedAnswer;
using test::ScriptedDavServer;
using test::SeenRequest;

std::string multistatus(const std::vector<std::pair<std::string, std::string>>& blocks) {
    std::string out = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">)";
    for (const auto& [href, props] : blocks)
        out += "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
               "</d:prop></d:propstat></d:response>";
    return out + "</d:multistatus>";
}

const std::string kPrincipal =
    multistatus({{"/", "<d:current-user-principal><d:href>/p/</d:href></d:current-user-principal>"}});

Result<std::vector<BookEntry>> fetch(const std::string& url) {
    auto client = calendar::caldav::dav_http_client(url, "anna@example.org", "secret");
    EXPECT_TRUE(client.ok());
    return test::run_dav(carddav_fetch_contacts(*client));
}

TEST(CardDavFetch, FailuresTellTheUserWhatWentWrong) {
    struct Case {
        const char* what;
        std::string base_path;
        ScriptedDavServer::Script script;
        std::string error;
        std::size_t requests;
    };
    const auto refuse = [](const SeenRequest&) { return ScriptedAnswer{.status = 401}; };
    const std::vector<Case> cases = {
        {"a refusal names the app password on Yandex", "/yandex", refuse,
         "авторизация: контакты не приняли пароль — нужен пароль приложения с типом «Контакты» (Яндекс ID → "
         "Безопасность → Пароли приложений)",
         1},
        {"only in lower case", "/Yandex", refuse, "авторизация: сервер контактов не принял адрес или пароль", 1},
        {"404 everywhere ends with the last path", "",
         [](const SeenRequest&) { return ScriptedAnswer{.status = 404}; },
         "контакты: CardDAV PROPFIND /carddav/: 404 Not Found", 5},
        {"a home with a calendar only", "",
         [](const SeenRequest& r) {
             if (r.path == "/.well-known/carddav") return ScriptedAnswer{.body = kPrincipal};
             return ScriptedAnswer{.body = multistatus({{"/p/", "<d:resourcetype><d:collection/></d:resourcetype>"},
                                                        {"/p/cal/",
                                                         "<d:resourcetype><d:collection/><c:calendar "
                                                         "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"/>"
                                                         "</d:resourcetype>"}})};
         },
         "не найдено: адресные книги на сервере", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDavServer server(c.script);
        auto result = fetch(server.url() + c.base_path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text(), c.error);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

TEST(CardDavFetch, ABookWithoutQueryOrMultigetIsReadCardByCard) {
    // The collection itself, a sub-collection and 101 cards, one with "&".
    std::vector<std::pair<std::string, std::string>> listing = {{"/p/book/", ""}, {"/p/book/sub/", ""}};
    std::vector<std::string> cards = {"/p/book/a&b.vcf"};
    for (int i = 0; i < 100; ++i) cards.push_back("/p/book/n" + std::to_string(i) + ".vcf");
    for (const auto& href : cards) listing.emplace_back(href, "<d:getetag>\"1\"</d:getetag>");
    int multigets = 0;
    ScriptedDavServer server([&](const SeenRequest& r) {
        if (r.method == "PROPFIND" && r.path == "/.well-known/carddav") return ScriptedAnswer{.status = 404};
        if (r.method == "PROPFIND" && r.path == "/") return ScriptedAnswer{.status = 207, .body = kPrincipal};
        // No home set: the principal is the home.
        if (r.method == "PROPFIND" && r.body.find("addressbook-home-set") != std::string::npos)
            return ScriptedAnswer{.status = 207, .body = multistatus({{"/p/", ""}})};
        if (r.method == "PROPFIND" && r.path == "/p/")
            return ScriptedAnswer{.body = multistatus({{"/p/book/",
                                                        "<d:resourcetype><d:collection/><card:addressbook/>"
                                                        "</d:resourcetype>"}})};
        if (r.method == "REPORT" && r.body.find("addressbook-query") != std::string::npos)
            return ScriptedAnswer{.body = multistatus({{"/p/book/a.vcf", "<d:getetag>\"1\"</d:getetag>"}})};
        if (r.method == "PROPFIND" && r.path == "/p/book/") return ScriptedAnswer{.body = multistatus(listing)};
        if (r.method == "REPORT") return ScriptedAnswer{.status = ++multigets == 1 ? 207 : 500};
        const std::string name = r.path.substr(8, r.path.size() - 12);
        return ScriptedAnswer{.body = "BEGIN:VCARD\r\nFN:" + name + "\r\nEMAIL:" + name + "@example.org\r\nEND:VCARD\r\n"};
    });
    auto entries = fetch(server.url());
    ASSERT_TRUE(entries.ok()) << entries.error().text();
    ASSERT_EQ(entries->size(), 101u);
    EXPECT_EQ((*entries)[0], (BookEntry{"a&b@example.org", "a&b", "", "", ""}));
    EXPECT_EQ((*entries)[100].email, "n99@example.org");

    const auto requests = server.requests();
    std::vector<std::string> reports;
    std::size_t gets = 0;
    for (const auto& r : requests) {
        if (r.method == "REPORT") reports.push_back(r.body);
        if (r.method == "GET") ++gets;
    }
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NE(reports[1].find("<card:addressbook-query xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                              "<d:prop><d:getetag/><card:address-data/></d:prop></card:addressbook-query>"),
              std::string::npos);
    EXPECT_NE(reports[2].find("<d:href>/p/book/a&amp;b.vcf</d:href><d:href>/p/book/n0.vcf</d:href>"), std::string::npos);
    EXPECT_NE(reports[3].find("<d:href>/p/book/n99.vcf</d:href></card:addressbook-multiget>"), std::string::npos);
    EXPECT_EQ(gets, 101u);
}

}  // namespace
}  // namespace vrk::book
