// The shared reader of stored events: hidden events never pass, unreadable
// rows drop out, and an event's instances are found by a uid taken literally.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/calendar/events_query.hpp"
#include "tests/reads/seeded_store.hpp"

using namespace vrk;
using calendar::CalendarEvent;
using calendar::Event;

namespace {

// Fixture for calendar::query_events: add() writes rows straight into the events table and uids()
// runs a query and reduces the answer to uids in the order returned. Tests can so compare plain
// lists, and go to query_events itself when they need the other fields or the error.
class EventsQuery : public test::SeededStore {
protected:
    // With no data given, a readable JSON is built from an Event of one hour; text passed as data
    // is stored untouched, which lets a test lay down a row that the reader cannot parse.
    void add(const std::string& account, const std::string& uid, std::int64_t start, int hidden = 0,
             std::optional<std::int64_t> message = std::nullopt, int orphan = 0, std::string data = {}) {
        if (data.empty()) {
            Event e;
            e.uid = uid;
            e.summary = "Встреча " + uid;
            e.start = start;
            e.end = start + 3600;
            data = e.to_json();
        }
        auto conn = store().lock();
        auto done = conn->execute(
            "INSERT INTO events (account_id, uid, data, start, end_at, status, message_id, response, hidden, orphan) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', ?6, 'accepted', ?7, ?8)",
            {account, uid, data, start, start + 3600, message, hidden, orphan});
        // ASSERT_TRUE needs a void function and returns from add() alone: the failure is recorded,
        // but the calling test goes on.
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

    std::vector<std::string> uids(std::string_view condition, std::initializer_list<store::SqlParam> params) {
        auto events = calendar::query_events(store(), condition, params);
        // EXPECT, since ASSERT cannot be used in a function that returns a value. A failed query
        // is recorded here and yields an empty list.
        EXPECT_TRUE(events.ok()) << events.error().text();
        std::vector<std::string> out;
        if (events.ok())
            for (const auto& e : *events) out.push_back(e.event.uid);
        return out;
    }
};

using Uids = std::vector<std::string>;

TEST_F(EventsQuery, VisibleEventsInOrderOfStartWithTheirBookkeeping) {
    // Added before "early" though it starts later, so the expected order cannot come from
    // insertion.
    add("work", "late", 300, 0, 42, 1);
    add("work", "early", 100);
    add("work", "hidden", 200, 1);
    // The JSON lacks everything but the uid. Its start of 150 would put it between "early" and
    // "late" if it were not dropped.
    add("work", "broken", 150, 0, std::nullopt, 0, R"({"uid":"broken"})");
    add("home", "other", 50);

    // The OR stays inside the hidden test.
    EXPECT_EQ(uids("account_id = ?1 OR 1 = 1", {"work"}), (Uids{"other", "early", "late"}));

    auto events = calendar::query_events(store(), "account_id = ?1", {"work"});
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 2u);
    const CalendarEvent& early = (*events)[0];
    EXPECT_EQ(early.account_id, "work");
    EXPECT_EQ(early.event.summary, "Встреча early");
    EXPECT_EQ(early.response, "accepted");
    EXPECT_FALSE(early.message_id);
    EXPECT_FALSE(early.orphan);
    EXPECT_TRUE(early.also.empty());
    EXPECT_EQ((*events)[1].message_id, 42);
    EXPECT_TRUE((*events)[1].orphan);

    EXPECT_TRUE(uids("account_id = ?1", {"nobody"}).empty());
}

TEST_F(EventsQuery, BadConditionOrParameterCountIsAStorageError) {
    auto bad = calendar::query_events(store(), "no_such_column = ?1", {1});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), CoreError::Kind::Storage);

    // Two placeholders, one value: the mismatch comes back as an error and not as an empty list.
    auto count = calendar::query_events(store(), "account_id = ?1 AND uid = ?2", {"work"});
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error().text(), "хранилище: Wrong number of parameters passed to query. Got 1, needed 2");
}

TEST_F(EventsQuery, UidOfAnEventAndItsInstancesIsTakenLiterally) {
    // "a_b2#1" begins with "a_b" but has no "#" right after it, so it is no instance of "a_b".
    // "c\d" has no row of its own, only an instance, which must be found all the same.
    for (const char* uid : {"a_b", "a_b#1", "axb", "axb#1", "50%", "50%#2", "50x#2", "50%x#3", "c\\d#1", "cxd#1",
                            "a_b2#1"})
        add("work", uid, 100);
    // Same uid under another account: it must not turn up in the answer for "work".
    add("home", "a_b#9", 100);

    // Without escaping, "_" and "%" in the uid would also match axb#1, 50x#2 and 50%x#3.
    const std::pair<const char*, Uids> cases[] = {
        {"a_b", {"a_b", "a_b#1"}},
        {"50%", {"50%", "50%#2"}},
        {"c\\d", {"c\\d#1"}},
        {"axb", {"axb", "axb#1"}},
    };
    for (const auto& [uid, expected] : cases) {
        Uids found = uids(calendar::kEventAndInstancesByUid, {"work", uid});
        // Every row starts at 100, so start gives no order among them; sorting makes the
        // comparison independent of how ties fall.
        std::ranges::sort(found);
        EXPECT_EQ(found, expected) << uid;
    }
}

}  // namespace
