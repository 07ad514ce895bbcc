// Fetching a calendar's window against the scripted server: the REPORT asked
// per 62-day chunk, an event across a chunk boundary kept once, passing
// failures sent again after 2 and 4 seconds on the test's clock and any
// other failure at once; and which failure texts count as passing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/calendar/caldav/event_reports.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/caldav/scripted_dav_server.hpp"
#include "tests/support/fake_clock.hpp"

namespace vrk::calendar::caldav {
namespace {

using test::ScriptedAnswer;
using test::SeenRequest;
using Seconds = std::chrono::seconds;

constexpr std::int64_t kFrom = 2'000'000'000;
constexpr std::int64_t kTo = kFrom + 214 * 86'400;  // the window of a sync: four chunks

std::string multistatus(const std::vector<ServerItem>& items) {
    std::string body = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)";
    for (const auto& item : items)
        body += "<d:response><d:href>" + item.href + "</d:href><d:propstat><d:prop><d:getetag>\"" + item.etag +
                "\"</d:getetag><c:calendar-data>" + item.data + "</c:calendar-data></d:prop></d:propstat></d:response>";
    return body + "</d:multistatus>";
}

struct Fetch {
    Result<std::vector<ServerItem>> items;
    std::vector<SeenRequest> requests;
    std::vector<test::FakeClock::Duration> pauses;
};

// Answers the n-th REPORT (from 0) with script(n).
Fetch fetch(std::function<ScriptedAnswer(int)> script) {
    std::atomic<int> n{0};
    test::ScriptedDavServer server([&](const SeenRequest&) { return script(n++); });
    auto clock = std::make_shared<test::FakeClock>();
    auto client = dav_http_client(server.url(), "anna@example.org", "secret", clock);
    EXPECT_TRUE(client.ok());
    auto items = test::run_dav(caldav_fetch_window(*client, "/cal/work/", kFrom, kTo));
    return {std::move(items), server.requests(), clock->pauses()};
}

TEST(FetchWindow, AsksChunkByChunkAndKeepsAnEventAcrossABoundaryOnce) {
    const ServerItem across{"/cal/work/across.ics", "e1", "BEGIN:VCALENDAR\r\nUID:across\r\nEND:VCALENDAR"};
    const ServerItem later{"/cal/work/later.ics", "e2", "BEGIN:VCALENDAR\r\nUID:later\r\nEND:VCALENDAR"};
    const auto got = fetch([&](int n) -> ScriptedAnswer {
        if (n == 0 || n == 1) return {207, {}, multistatus({across})};
        if (n == 2) return {207, {}, multistatus({later})};
        return {207, {}, multistatus({})};
    });
    ASSERT_TRUE(got.items.ok()) << got.items.error().text();
    EXPECT_EQ(*got.items, (std::vector<ServerItem>{across, later}));
    ASSERT_EQ(got.requests.size(), 4u);
    const char* ranges[] = {R"(start="20330518T033320Z" end="20330719T033320Z")",
                            R"(start="20330719T033320Z" end="20330919T033320Z")",
                            R"(start="20330919T033320Z" end="20331120T033320Z")",
                            R"(start="20331120T033320Z" end="20331218T033320Z")"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& request = got.requests[i];
        EXPECT_EQ(request.method, "REPORT");
        EXPECT_EQ(request.path, "/cal/work/");
        EXPECT_NE(request.body.find(std::string("<c:expand ") + ranges[i]), std::string::npos) << request.body;
        EXPECT_NE(request.body.find(std::string("<c:time-range ") + ranges[i]), std::string::npos) << request.body;
    }
    EXPECT_TRUE(got.pauses.empty());
}

TEST(FetchWindow, OnlyPassingFailuresAreTriedAgain) {
    struct Case {
        const char* what;
        std::vector<int> statuses;  // the answers to the first chunk, the last one repeated
        std::size_t requests;
        std::vector<test::FakeClock::Duration> pauses;
        std::string error;  // empty: the window is fetched
    };
    const std::vector<Case> cases{
        {"busy twice, then fine", {503, 503, 207}, 6, {Seconds(2), Seconds(4)}, ""},
        {"busy three times", {503}, 3, {Seconds(2), Seconds(4)}, "календарь: CalDAV REPORT /cal/work/: 503 Service Unavailable"},
        {"password refused", {401}, 1, {}, "авторизация: календарь не принял адрес или пароль"},
        {"not found", {404}, 1, {}, "календарь: CalDAV REPORT /cal/work/: 404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = fetch([&](int n) -> ScriptedAnswer {
            const int status = c.statuses[std::min<std::size_t>(n, c.statuses.size() - 1)];
            return {status, {}, status == 207 ? multistatus({}) : ""};
        });
        EXPECT_EQ(got.requests.size(), c.requests);
        EXPECT_EQ(got.pauses, c.pauses);
        if (c.error.empty()) EXPECT_TRUE(got.items.ok()) << got.items.error().text();
        else EXPECT_EQ(got.items.ok() ? "" : got.items.error().text(), c.error);
    }
}

TEST(FetchWindow, PassingFailuresAreToldByTheirText) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"календарь: сервер календаря не ответил вовремя", true},
        {"календарь: нет соединения с сервером календаря", true},
        {"календарь: Operation TIMEOUT", true},
        {"календарь: Connection reset by peer", true},
        {"календарь: CalDAV REPORT /cal/: 429 Too Many Requests", true},
        {"календарь: CalDAV REPORT /cal/: 502 Bad Gateway", true},
        {"авторизация: календарь не принял адрес или пароль", false},
        {"календарь: CalDAV REPORT /cal/: 404 Not Found", false},
        {"хранилище: database is locked", false},
    };
    for (const auto& [text, passing] : cases) EXPECT_EQ(caldav_error_is_transient(text), passing) << text;
}

TEST(FetchWindow, ReadsItemsOfAMultistatusAnswer) {
    const std::string answer =
        R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><response><href>/c/a.ics</href>)"
        R"(<propstat><prop><getetag>"abc"</getetag><C:calendar-data>BEGIN:VCALENDAR&#13;
UID:a &amp; b
END:VCALENDAR</C:calendar-data></prop></propstat></response>)"
        R"(<response><href>/c/b.ics</href><propstat><prop><C:calendar-data><![CDATA[X<Y]]></C:calendar-data>)"
        R"(</prop></propstat></response></multistatus>)";
    EXPECT_EQ(parse_event_responses(answer),
              (std::vector<ServerItem>{{"/c/a.ics", "abc", "BEGIN:VCALENDAR\r\nUID:a & b\nEND:VCALENDAR"},
                                       {"/c/b.ics", "", "X<Y"}}));
}

// The search of a deleted event's copies keeps only items whose own UID line
// is the UID: a server may ignore the filter or answer one series twice.
TEST(FetchWindow, KeepsTheItemsWhoseUidLineIsTheUidEachHrefOnce) {
    const std::vector<ServerItem> answer{
        {"/c/plain.ics", "1", "BEGIN:VEVENT\r\nUID:series-1\r\nEND:VEVENT"},
        {"/c/param.ics", "2", "BEGIN:VEVENT\r\nuid;X-A=1: series-1 \r\nEND:VEVENT"},
        {"/c/folded.ics", "3", "BEGIN:VEVENT\r\nUID:seri\r\n es-1\r\nEND:VEVENT"},
        {"/c/plain.ics", "1", "BEGIN:VEVENT\r\nUID:series-1\r\nRECURRENCE-ID:20330101T000000Z\r\nEND:VEVENT"},
        {"/c/longer.ics", "4", "BEGIN:VEVENT\r\nUID:series-10\r\nEND:VEVENT"},
        {"/c/other-case.ics", "5", "BEGIN:VEVENT\r\nUID:SERIES-1\r\nEND:VEVENT"},
        {"/c/in-text.ics", "6", "BEGIN:VEVENT\r\nUID:x\r\nDESCRIPTION:UID:series-1\r\nEND:VEVENT"},
    };
    std::vector<std::string> kept;
    for (const auto& item : items_with_uid(answer, "series-1")) kept.push_back(item.href);
    EXPECT_EQ(kept, (std::vector<std::string>{"/c/plain.ics", "/c/param.ics", "/c/folded.ics"}));
}

}  // namespace
}  // namespace vrk::calendar::caldav
