// The emitters: name check, one serialisation per event, payload forms and key
// order; and the throttling of "mail-updated" by the synchronisation reporter.
#include <gtest/gtest.h>

#include "core/events/emit.hpp"
#include "core/events/progress_reporters.hpp"
#include "core/events/recording_sink.hpp"
#include "core/events/sync_progress_reporter.hpp"

namespace vrk::events {
namespace {

// Letters are judged as UTF-8 characters, so Cyrillic passes while a stray 0xff byte fails. The
// marks are "-", "/", ":" and "_"; a dot, a space, a plus sign or an empty name is refused.
TEST(EventName, AcceptsLettersDigitsAndFourMarks) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"mail-updated", true}, {"tg/status:2_x", true}, {"событие-1", true},
        {"mail updated", false}, {"mail.updated", false}, {"", false},
        {"bad\xff", false},     {"a+b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_event_name(c.name), c.ok) << c.name;
}

TEST(Emit, RejectedNameDeliversNothingAndCarriesTheName) {
    RecordingSink sink;
    auto st = emit_unit_event(sink, "mail updated");
    // ASSERT, because the next line reads the error, which exists only on failure.
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("mail updated"), std::string::npos);
    EXPECT_TRUE(sink.events().empty());
}

// Objects built as json values come out with sorted keys, whatever the insertion order. The ask
// and sync events keep a fixed field order that is not alphabetical, so a change in how they are
// written would show here.
TEST(Emit, PayloadForms) {
    RecordingSink sink;
    json::Value map = json::Value::object();
    map["total"] = 9;
    map["done"] = 2;
    map["phase"] = "index";
    ASSERT_TRUE(emit_json_event(sink, "semantic-progress", map).ok());
    ASSERT_TRUE(emit_str_event(sink, "menu", "о \"программе\"").ok());
    ASSERT_TRUE(emit_unit_event(sink, "tg-chats").ok());
    // The largest unsigned 64-bit value must print in full; passing through a signed type would
    // turn it into -1.
    ASSERT_TRUE(emit_i64_event(sink, "contacts-updated", 18446744073709551615ull).ok());
    ASSERT_TRUE(emit_mail_updated(sink, 1).ok());
    ASSERT_TRUE(emit_ask_event(sink, {"r1", AskEvent::Kind::Thinking, "хм"}).ok());
    ASSERT_TRUE(emit_sync_progress(sink, {"acc", SyncPhase::Analyzing, 3, 7, 1}).ok());
    const std::vector<RecordedEvent> want = {
        {"semantic-progress", R"({"done":2,"phase":"index","total":9})"},
        {"menu", R"("о \"программе\"")"},
        {"tg-chats", "null"},
        {"contacts-updated", "18446744073709551615"},
        {"mail-updated", "1"},
        {"ask-event", R"({"requestId":"r1","kind":"thinking","text":"хм"})"},
        {"sync-progress", R"({"accountId":"acc","phase":"analyzing","done":3,"total":7,"storedNow":1})"},
    };
    // Comparing the whole list also proves that one call makes one event, in call order.
    EXPECT_EQ(sink.events(), want);
}

TEST(Emit, BrokenUtf8ReachesTheWindowRepaired) {
    RecordingSink sink;
    // 0xc3 opens a two-byte character but "(" cannot continue it, so that byte alone becomes
    // U+FFFD and the bracket survives.
    ASSERT_TRUE(emit_str_event(sink, "move-failed", "\xc3(").ok());
    EXPECT_EQ(sink.payloads("move-failed"), std::vector<std::string>{"\"\xef\xbf\xbd(\""});
}

// The arguments are positional: done and total, then added for the proposals. "phase" and
// "running" are supplied by the reporters themselves.
TEST(ProgressReporters, WriteTheirObjectsInKeyOrder) {
    RecordingSink sink;
    model_progress(sink)(1, 4);
    proposals_progress_reporter(sink)(2, 5, 1);
    EXPECT_EQ(sink.payloads("voice-progress"), std::vector<std::string>{R"({"done":1,"phase":"model","total":4})"});
    EXPECT_EQ(sink.payloads("proposals-progress"),
              std::vector<std::string>{R"({"added":1,"done":2,"running":true,"total":5})"});
}

// The reporter under a hand-moved clock.
struct ReporterFixture {
    // Must stay declared before report, whose initialiser uses it; members are initialised in
    // declaration order.
    RecordingSink sink;
    std::int64_t now = 1'000'000;
    int searches = 0;
    // Both callbacks capture this, so a copied or moved fixture would still count and read time in
    // the old object.
    SyncProgressSink report = sync_progress_reporter(
        sink, {.after_announcement = [this] { ++searches; }, .now_ms = [this] { return now; }});

    // The two zeros are done and total; the throttling tests vary just the phase and the stored
    // count.
    SyncProgress at(SyncPhase phase, std::uint64_t stored) { return {"acc", phase, 0, 0, stored}; }
    std::vector<std::string> mail_updates() const { return sink.payloads("mail-updated"); }
};

// Even the closing phase announces no mail when the count is zero.
TEST(SyncProgressReporter, NothingStoredSendsOnlyProgress) {
    ReporterFixture f;
    f.report(f.at(SyncPhase::Fetching, 0));
    f.report(f.at(SyncPhase::Done, 0));
    EXPECT_TRUE(f.mail_updates().empty());
    EXPECT_EQ(f.sink.payloads("sync-progress").size(), 2u);
}

// Counts held back are added up, not lost: 3 and 1 arrive inside the window and go out later as
// one "4".
TEST(SyncProgressReporter, ThrottlesAnnouncementsAndKeepsTheCount) {
    ReporterFixture f;
    f.report(f.at(SyncPhase::Fetching, 5));  // first of the run: at once
    const auto first = f.sink.events();
    // The announcement precedes the progress event of the same report.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], (RecordedEvent{"mail-updated", "5"}));
    EXPECT_EQ(first[1].name, "sync-progress");

    f.now += 1000;
    f.report(f.at(SyncPhase::Fetching, 3));
    f.now += 1999;  // 2999 ms after the announcement: still too early
    f.report(f.at(SyncPhase::Fetching, 1));
    EXPECT_EQ(f.mail_updates(), std::vector<std::string>{"5"});

    // The window runs from the last announcement, not the last report, and a report that stored
    // nothing can still release the held count.
    f.now += 1;  // 3000 ms
    f.report(f.at(SyncPhase::Fetching, 0));
    EXPECT_EQ(f.mail_updates(), (std::vector<std::string>{"5", "4"}));

    f.now += 10;
    f.report(f.at(SyncPhase::Fetching, 2));
    f.report(f.at(SyncPhase::Analyzing, 0));  // the phase announces at once
    // Just 10 ms have passed since "4", so it is the change of phase that sends the 2.
    EXPECT_EQ(f.mail_updates(), (std::vector<std::string>{"5", "4", "2"}));
    // The callback runs once per announcement, not once per report; the six progress events are
    // not throttled.
    EXPECT_EQ(f.searches, 3);
    EXPECT_EQ(f.sink.payloads("sync-progress").size(), 6u);
}

}  // namespace
}  // namespace vrk::events
