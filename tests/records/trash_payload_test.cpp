// Deleted rows filed in the trash come back with the same values and storage
// classes, and a restore never overwrites an object that took a reused id.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/json/writer.hpp"
#include "core/trash/trash_payload.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;
using namespace vrk::store;
using vrk::test::scalar;
using vrk::trash::Part;

namespace {

// Puts rows into a fresh database with plain SQL, captures them as parts, deletes or changes the
// originals, and restores the parts, mostly after a trip through their text form. The tests then
// compare what the database holds with what the restore says it wrote. The helpers lock the store
// for a single statement each, so they can be called one after another. Helpers that unwrap a
// result record a failure and return an empty value, which lets the test go on to report more.
class TrashPayload : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may dereference the
    // store without checking it.
    void SetUp() override {
        auto opened = Store::open_file((dir / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        store.emplace(std::move(*opened));
    }
    void exec(const std::string& sql) { test::exec(*store->lock(), sql); }
    std::string text(const std::string& sql) { return scalar<std::string>(*store->lock(), sql); }
    std::int64_t number(const std::string& sql) { return scalar(*store->lock(), sql); }

    // The result has two layers: an error, or an optional that is empty when no row matched. Both
    // count as failures here, so a test that expects either one calls the capture function
    // directly.
    Part capture(std::string_view table, std::string_view condition, std::initializer_list<SqlParam> params) {
        auto part = trash::capture_trash_rows(*store->lock(), table, condition, params);
        EXPECT_TRUE(part.ok()) << part.error().text();
        EXPECT_TRUE(part.ok() && part->has_value()) << "nothing captured";
        return part.ok() && part->has_value() ? **part : Part{};
    }
    // Files the parts as text and reads them back, as the trash row does.
    std::vector<Part> through_text(const std::vector<Part>& parts) {
        auto back = Part::deserialize(Part::serialize(parts));
        EXPECT_TRUE(back.ok()) << back.error().text();
        return back.ok() ? *back : std::vector<Part>{};
    }
    // Returns the rows as they were placed, whose ids can differ from those in the parts passed
    // in.
    std::vector<Part> restore(const std::vector<Part>& parts, std::string_view kind) {
        auto written = trash::restore_trash_rows(*store->lock(), parts, kind);
        EXPECT_TRUE(written.ok()) << written.error().text();
        return written.ok() ? *written : std::vector<Part>{};
    }

    // Declared before the store so that it is destroyed after it: the database is closed while its
    // directory object still exists.
    test::TempDir dir;
    std::optional<Store> store;
};

// Only the type of `due` is selected, because joining a NULL with || would turn the whole string
// into NULL. There is no WHERE, so the table should hold one row when this is used.
constexpr const char* kStorageClasses =
    "SELECT typeof(id) || ' ' || typeof(position) || ' ' || typeof(title) || ' ' || typeof(due) || ' ' || "
    "typeof(quote) || ' ' || id || ' ' || position || ' ' || title || ' ' || hex(quote) FROM tasks";

TEST_F(TrashPayload, RowComesBackWithItsStorageClassesAndSortedKeys) {
    exec("INSERT INTO tasks (id, kind, title, due, quote, position, created_at) "
         "VALUES (5, 'todo', '{}', NULL, x'010203', 2.0, 1700000000)");
    const std::string before = text(kStorageClasses);
    ASSERT_EQ(before, "integer real text null blob 5 2.0 {} 010203");

    const Part part = capture("tasks", "id = ?1", {5});
    const std::string payload = Part::serialize({part});
    EXPECT_NE(payload.find(R"("id":5,)"), std::string::npos) << payload;
    // The fraction has to stay in the text: it is all that tells a real 2.0 from an integer 2
    // there.
    EXPECT_NE(payload.find(R"("position":2.0,)"), std::string::npos) << payload;
    // Text that looks like JSON stays a string and is not embedded as an object.
    EXPECT_NE(payload.find(R"("title":"{}")"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("due":null,)"), std::string::npos) << payload;
    // The bytes 01 02 03 become AQID in base64. The wrapping object sets a blob apart from a text
    // with the same letters.
    EXPECT_NE(payload.find(R"("quote":{"$b64":"AQID"},)"), std::string::npos) << payload;
    EXPECT_EQ(payload.find(' '), std::string::npos);

    // The text's own key order, not the table's: "account_id" before "id" before "title".
    auto ordered = nlohmann::ordered_json::parse(payload);
    std::vector<std::string> keys;
    // ordered_json keeps the order of the text. Plain nlohmann::json would sort the keys itself,
    // and the check would pass for any order.
    for (const auto& item : ordered[0]["rows"][0].items()) keys.push_back(item.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << payload;
    EXPECT_EQ(keys.front(), "account_id");
    // The part's own fields are not sorted: "tbl" comes before "rows". The prefix compared is
    // exactly 31 characters long.
    EXPECT_EQ(payload.substr(0, 31), R"([{"tbl":"tasks","rows":[{"accou)");

    // Without the delete the restore would find the row in place, and the comparison would prove
    // nothing.
    exec("DELETE FROM tasks");
    const auto written = restore(through_text({part}), "task");
    EXPECT_EQ(text(kStorageClasses), before);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rows.at(0).at("id"), 5);
}

TEST_F(TrashPayload, UnusualValuesSurviveOrDegradeAsDocumented) {
    // The title holds two bad sequences: ff, which is never valid in UTF-8, and a final c3, which
    // starts a two-byte character that is cut short. 9e999 overflows to infinity.
    exec("INSERT INTO tasks (id, kind, title, due, quote, created_at) "
         "VALUES (1, 'todo', CAST(x'41ff42c3' AS TEXT), 9e999, x'', 1)");
    const Part part = capture("tasks", "id = ?1", {1});
    const auto& row = part.rows.at(0);
    // The literal is split before the second B because a hex escape takes every hex digit that
    // follows it, so \xBDB would be read as one escape.
    EXPECT_EQ(row.at("title"), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");  // one U+FFFD per bad sequence
    EXPECT_TRUE(row.at("due").is_null());                          // an infinity has no JSON form
    EXPECT_EQ(row.at("quote"), json::Value::parse(R"({"$b64":""})"));

    exec("DELETE FROM tasks");
    restore(through_text({part}), "task");
    // The loss is permanent for the infinity, which returns as NULL, while the empty blob returns
    // as a blob of length 0.
    EXPECT_EQ(text("SELECT typeof(due) || ' ' || typeof(quote) || ' ' || length(quote) FROM tasks"), "null blob 0");
}

TEST_F(TrashPayload, StoredValuesOfOtherShapesBindByTheirJsonType) {
    // Only an object whose `$b64` is a string counts as a blob: with the number 5 it is stored as
    // its JSON text, as the array is. A string that is not valid base64 gives an empty blob. The
    // position is 2^64 - 1, beyond SQLite's signed 64-bit integers, so it is bound as a real.
    auto parts = Part::deserialize(
        R"([{"tbl":"tasks","rows":[{"id":3,"kind":"todo","created_at":1,"title":{"$b64":5},"who":[1,2],)"
        R"("notified":true,"quote":{"$b64":"!!"},"position":18446744073709551615}]}])");
    ASSERT_TRUE(parts.ok()) << parts.error().text();
    restore(*parts, "task");
    EXPECT_EQ(text("SELECT title || ' ' || who || ' ' || typeof(notified) || notified || ' ' || typeof(quote) || "
                   "length(quote) || ' ' || typeof(position) FROM tasks"),
              R"({"$b64":5} [1,2] integer1 blob0 real)");
}

TEST_F(TrashPayload, ReusedIdIsNotOverwritten) {
    exec("INSERT INTO tasks (id, kind, title, created_at) "
         "VALUES (6, 'todo', 'Старая', 1), (7, 'todo', 'Удалённая', 2)");
    const Part part = capture("tasks", "id = ?1", {7});
    exec("DELETE FROM tasks WHERE id = 7");
    // SQLite hands the highest id out again: a new, unrelated task takes 7.
    exec("INSERT INTO tasks (kind, title, created_at) VALUES ('todo', 'Новая', 3)");
    // The collision is the premise of the test. With 7 deleted, the highest id left is 6, so the
    // next insert must get 7.
    ASSERT_EQ(number("SELECT id FROM tasks WHERE title = 'Новая'"), 7);

    // Id 7 now belongs to a row with other content, so the restored task moves to the next free
    // id, 8.
    const auto written = restore(through_text({part}), "task");
    EXPECT_EQ(text("SELECT group_concat(id || ':' || title, ' ') FROM (SELECT * FROM tasks ORDER BY id)"),
              "6:Старая 7:Новая 8:Удалённая");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rows.at(0).at("id"), 8);  // the sync bookkeeping attaches to the row as placed
    EXPECT_EQ(written[0].rows.at(0).at("title"), "Удалённая");
}

TEST_F(TrashPayload, RowAlreadyInPlaceIsNotCopied) {
    // A restore that stopped half-way leaves its first rows written; the item stays
    // in the trash and is restored again.
    exec("INSERT INTO drafts (id, payload, updated_at) VALUES (3, '{}', 1)");
    const Part part = capture("drafts", "id = ?1", {3});
    exec("DELETE FROM drafts");
    restore(through_text({part}), "draft");
    // The row under id 3 is the very one being restored, so it gets no second copy under a new id
    // but is still reported as written.
    const auto again = restore(through_text({part}), "draft");
    EXPECT_EQ(text("SELECT group_concat(id) FROM drafts"), "3");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].rows.at(0).at("id"), 3);
}

TEST_F(TrashPayload, MinutesOfACallThatHasNewerMinutesAreNotRestored) {
    exec("INSERT INTO protocols (id, account_id, room_id, call_id, title, started_at, data, created_at, updated_at) "
         "VALUES (1, 'a', 'r', 'call-1', 'Первый', 1, '{}', 1, 1)");
    const Part part = capture("protocols", "id = ?1", {1});
    // The newer minutes take both the id and the call of the old ones. A free id would not help
    // here, since the call itself may have only one set of minutes.
    exec("DELETE FROM protocols;"
         "INSERT INTO protocols (id, account_id, room_id, call_id, title, started_at, data, created_at, updated_at) "
         "VALUES (1, 'a', 'r', 'call-1', 'Новый', 1, '{}', 2, 2)");
    auto refused = trash::restore_trash_rows(*store->lock(), {part}, "protocol");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(),
              "корзина: у этой встречи уже есть другой протокол — удалите его, чтобы вернуть этот");
    // The refusal leaves the newer minutes untouched.
    EXPECT_EQ(text("SELECT group_concat(title) FROM protocols"), "Новый");
}

TEST_F(TrashPayload, SignaturesAndEventsAreAdjustedOnTheWayBack) {
    exec("INSERT INTO signatures (id, name, html, text, is_default, updated_at) VALUES (4, 'Подпись', '', '', 1, 1);"
         "INSERT INTO events (account_id, uid, data, start, end_at, status, hidden, href, etag) VALUES "
         "('a', 'shown', '{}', 1, 2, 'confirmed', 0, '/cal/1.ics', 'e1'),"
         "('a', 'hidden', '{}', 1, 2, 'confirmed', 1, '/cal/2.ics', 'e2');"
         "INSERT INTO deleted_events (account_id, uid, at) VALUES ('a', 'shown', 1), ('a', 'hidden', 1);");
    // Both events match the condition and are captured into one part, which is why two parts are
    // written in the end and not three.
    const std::vector<Part> parts = {
        capture("signatures", "id = ?1", {4}),
        capture("events", "account_id = ?1", {"a"}),
        Part{"messages", {trash::SavedRow{{"id", json::Value(1)}}}},  // not a trash table: skipped without error
    };
    // One event is left in the table with changed data and the other is removed, so the restore
    // meets both an occupied key and a free one.
    exec("DELETE FROM signatures; UPDATE events SET data = 'server copy' WHERE uid = 'hidden'");
    exec("DELETE FROM events WHERE uid = 'shown'");

    const auto written = restore(through_text(parts), "event");
    EXPECT_EQ(written.size(), 2u);
    // The signature was captured as the default and comes back without that mark.
    EXPECT_EQ(number("SELECT is_default FROM signatures WHERE id = 4"), 0);
    // COALESCE shows a cleared column as a dash; a NULL would otherwise blank the whole entry. The
    // shown event loses its href and etag, and the hidden one keeps them.
    EXPECT_EQ(text("SELECT group_concat(uid || ':' || COALESCE(href, '-') || ':' || COALESCE(etag, '-') || ':' || "
                   "data, ' ') FROM (SELECT * FROM events ORDER BY uid)"),
              "hidden:/cal/2.ics:e2:{} shown:-:-:{}");  // the same event: its key replaces the newer copy
    // Restoring an event also removes its deletion mark, for both events here.
    EXPECT_EQ(number("SELECT count(*) FROM deleted_events"), 0);
}

TEST_F(TrashPayload, CaptureRefusesForeignTablesAndFindsNothingQuietly) {
    // Capturing from a table outside the trash is an error, whereas a restore passes over such a
    // part.
    auto foreign = trash::capture_trash_rows(*store->lock(), "messages", "id = ?1", {1});
    ASSERT_FALSE(foreign.ok());
    EXPECT_EQ(foreign.error().text(), "разбор письма: корзина: таблица messages не поддерживается");

    auto none = trash::capture_trash_rows(*store->lock(), "drafts", "id = ?1", {99});
    ASSERT_TRUE(none.ok()) << none.error().text();
    // No matching row is a success with an empty optional, distinct from the failed SQL below.
    EXPECT_FALSE(none->has_value());

    auto bad = trash::capture_trash_rows(*store->lock(), "drafts", "nope = ?1", {99});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), CoreError::Kind::Storage);
}

TEST(TrashPayloadText, EmptyListAndSnapshotRows) {
    EXPECT_EQ(Part::serialize({}), "[]");
    auto rows = trash::trash_rows_deserialize(json::Value::parse(R"([{"b":1,"a":[true]}])"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(json::to_json_text(*rows), R"([{"a":[true],"b":1}])");
    // A part can also be read from an array, table name first and then rows, with spaces around
    // the list allowed.
    auto array_form = Part::deserialize(R"( [["drafts",[]]] )");
    ASSERT_TRUE(array_form.ok());
    EXPECT_EQ(array_form->at(0).tbl, "drafts");
}

}  // namespace
