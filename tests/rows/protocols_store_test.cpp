// Meeting protocols in the store: one row per call through repeated saves, the
// delete into the trash as one transaction, and the word search with its
// snippets.
#include <gtest/gtest.h>

#include "core/meeting/protocols_store.hpp"
#include "core/trash/trash_payload.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;
using meeting::ProtocolHit;

namespace {

// Saves protocols through the meeting functions into the store of a mail fixture, then checks them
// by what those functions return and by SQL on the protocols and trash tables. The helpers turn a
// failed call into a recorded test failure plus an empty value, so a test body works with plain
// ids, hits and strings. Times are passed in as numbers, which keeps the expected timestamps
// fixed. The search tests lean on the start time as well, because hits are expected with the
// latest start first.
constexpr std::int64_t kStarted = 1'700'000'000;  // 15.11.2023 at UTC+3

class Protocols : public ::testing::Test {
protected:
    store::Store& store() { return mail_.store(); }

    // Returns the row id, or 0 once the failure has been recorded. The call string is the key the
    // tests vary: the same one again means the same protocol. The defaults give protocols the same
    // start time unless a test needs an order.
    std::int64_t save(const std::string& call, const std::string& title, const std::string& status,
                      const std::string& data, std::int64_t now = 100, std::int64_t started_at = kStarted) {
        auto id = meeting::save_protocol(store(), {"a1", "room", call, title, started_at, status, data}, now);
        EXPECT_TRUE(id.ok()) << id.error().text();
        return id.ok() ? *id : 0;
    }

    std::vector<ProtocolHit> search(std::string_view query) {
        auto hits = meeting::search_protocols(store(), query);
        EXPECT_TRUE(hits.ok()) << hits.error().text();
        return hits.ok() ? *hits : std::vector<ProtocolHit>{};
    }

    // One string per trash row, in the order of filing. In SQL a NULL in any joined column makes
    // the whole string NULL, so a row compares equal only if all five columns are filled.
    std::vector<std::string> trash_items() {
        auto conn = store().lock();
        auto rows = store::collect_string_rows(
            *conn,
            "SELECT kind || '|' || title || '|' || detail || '|' || account_id || '|' || deleted_at FROM trash "
            "ORDER BY id");
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : std::vector<std::string>{};
    }

    // googletest builds a new fixture object for each test, so the queries below can count whole
    // tables without filtering out rows of another test.
    test::MailStore mail_;
};

TEST_F(Protocols, SavingACallAgainReplacesContentButNeverUnsends) {
    const std::int64_t id = save("call-1", "Планёрка", "sent", R"({"lines":[]})", 100);
    // The second save asks for "draft" on a protocol already sent. Title and data change and
    // updated_at moves from 100 to 200, while the status stays "sent" and created_at stays 100.
    const std::int64_t again = save("call-1", "Планёрка, итог", "draft", R"({"lines":[1]})", 200);
    EXPECT_EQ(again, id);
    {
        // The inner block gives the connection back before the next save asks the store for one.
        auto conn = store().lock();
        EXPECT_EQ(test::scalar<std::string>(
                      *conn,
                      "SELECT title || '|' || status || '|' || data || '|' || created_at || '|' || updated_at "
                      "FROM protocols"),
                  R"(Планёрка, итог|sent|{"lines":[1]}|100|200)");
    }

    const std::int64_t draft = save("call-2", "Черновик", "draft", "{}", 300);
    // The other direction is allowed: a draft becomes sent under the same id, which makes two sent
    // rows together with call-1.
    EXPECT_EQ(save("call-2", "Черновик", "sent", "{}", 400), draft);
    EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM protocols WHERE status = 'sent'"), 2);

    auto data = meeting::protocol_data(store(), draft);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(*data, std::optional<std::string>("{}"));
    // An unknown id is a successful call with an empty optional, so a caller must check both the
    // result and the optional inside it.
    auto missing = meeting::protocol_data(store(), 999);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
}

TEST_F(Protocols, DeleteFilesTheProtocolInTheTrash) {
    const std::int64_t sent = save("call-1", "  Планёрка  ", "sent", R"({"lines":["итог"]})");
    const std::int64_t draft = save("call-2", "Обзор", "draft", "{}");
    // A status that is neither sent nor draft is filed with the draft label. The loop also deletes
    // id 999, which no row has: the call succeeds and files nothing, hence three items for four
    // calls.
    const std::int64_t other = save("call-3", "Разбор", "отложен", "{}");
    for (auto id : {sent, draft, other, std::int64_t{999}})
        ASSERT_TRUE(meeting::delete_protocol_to_trash(store(), id, 555).ok());
    // The start time is 22:13:20 on 14 November in UTC and 01:13:20 on the 15th at UTC+3, so this
    // date also proves that the label uses the local day. The spaces around the first title are
    // gone.
    EXPECT_EQ(trash_items(), (std::vector<std::string>{"protocol|Планёрка|15.11.2023 · разослан|a1|555",
                                                       "protocol|Обзор|15.11.2023 · черновик|a1|555",
                                                       "protocol|Разбор|15.11.2023 · черновик|a1|555"}));
    EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM protocols"), 0);

    // The item holds the whole row, ready to be put back.
    auto conn = store().lock();
    // The lowest trash id belongs to the protocol deleted first, the sent one, whose data has
    // content to compare.
    auto data = conn->query_row("SELECT data FROM trash ORDER BY id LIMIT 1", {},
                                [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(data.ok());
    auto parts = trash::Part::deserialize(*data);
    ASSERT_TRUE(parts.ok()) << parts.error().text();
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].tbl, "protocols");
    ASSERT_EQ((*parts)[0].rows.size(), 1u);
    EXPECT_EQ((*parts)[0].rows[0].at("data"), R"({"lines":["итог"]})");
}

TEST_F(Protocols, FailedDeleteLeavesNoTrashItem) {
    const std::int64_t id = save("call-1", "Планёрка", "sent", "{}");
    // The trigger makes SQLite abort any DELETE on protocols, so the failure comes from the delete
    // step itself and surfaces as a Storage error.
    mail_.exec("CREATE TRIGGER keep_protocols BEFORE DELETE ON protocols BEGIN SELECT RAISE(ABORT, 'занято'); END;");
    auto deleted = meeting::delete_protocol_to_trash(store(), id, 555);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().kind(), CoreError::Kind::Storage);
    // Filing and deleting are one transaction: the protocol stays and the trash
    // holds no second copy that a restore would duplicate.
    EXPECT_TRUE(trash_items().empty());
    EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM protocols"), 1);
}

TEST_F(Protocols, SearchFindsEveryWordIgnoringCaseAndYo) {
    // Starts an hour before the others, so it must come second wherever both match, and its id is
    // the lower one too. The words "бюджет2" and "ёлочный" sit under the keys id and status to
    // show that those values are skipped.
    const std::int64_t older =
        save("c1", "Ёлки и бюджет", "draft",
             R"({"agenda":[{"title":"елки к празднику","id":"бюджет2"}],"status":"ёлочный"})", 100, kStarted - 3600);
    const std::int64_t newer = save("c2", "Созвон", "draft",
                                    R"({"lines":[{"speaker":"Анна","text":"Ёлки закупаем"}],"protocol":{"status":)"
                                    R"("утвержден","summary":"Бюджет утвержден"}})");
    // Data that does not parse as JSON must not break the search: the title of this protocol can
    // still be found.
    save("c3", "Без содержания", "draft", "это не json");

    struct Case {
        const char* query;
        std::vector<ProtocolHit> hits;
    };
    // All words of a query must occur, but they may be spread out: for "ёлки, бюджет!" the newer
    // protocol has one word in a line and the other in its summary. The snippet follows the first
    // word of the query.
    const std::vector<Case> cases = {
        {"Ёлки", {{newer, "Ёлки закупаем"}, {older, "елки к празднику"}}},
        {"елки", {{newer, "Ёлки закупаем"}, {older, "елки к празднику"}}},
        {"ёлки, бюджет!", {{newer, "Ёлки закупаем"}, {older, "елки к празднику"}}},
        // The first word only in the title: the snippet is the title.
        {"бюджет праздник", {{older, "Ёлки и бюджет"}}},
        {"бюджет", {{newer, "Бюджет утвержден"}, {older, "Ёлки и бюджет"}}},
        // Words under identifiers, speakers and status keys, or outside the three
        // searched parts, do not count.
        {"анна", {}},
        {"бюджет2", {}},
        {"ёлочный", {}},
        {"содержания", {{0, "Без содержания"}}},
        {" — ?! ", {}},
        {"", {}},
    };
    // Iterates over copies because the table is const and the id 0 must be replaced by the real id
    // of c3 before comparing.
    for (auto c : cases) {
        for (auto& hit : c.hits)
            if (hit.id == 0) hit.id = test::scalar(store(), "SELECT id FROM protocols WHERE call_id = 'c3'");
        EXPECT_EQ(search(c.query), c.hits) << c.query;
    }
}

TEST_F(Protocols, SnippetIsCutAroundTheFirstWordInCharacters) {
    // Cyrillic letters take two bytes each: positions are counted in characters.
    auto repeat = [](const char* ch, int n) {
        // Appends whole strings, since a Cyrillic letter does not fit into the single char that
        // the filling constructor of std::string takes.
        std::string s;
        for (int i = 0; i < n; ++i) s += ch;
        return s;
    };
    const std::string far = repeat("ж", 120) + "бюджет" + repeat("ю", 274);            // 400 characters
    const std::string near = " " + repeat("ж", 9) + "бюджет" + repeat("ю", 83) + " ";  // 100 characters
    save("far", "Далеко", "draft", R"({"lines":[")" + far + R"("]})", 100, kStarted);
    // One second earlier than "far", which fixes the order of the two hits.
    save("near", "Близко", "draft", R"({"lines":[")" + near + R"("]})", 100, kStarted - 1);

    const auto hits = search("бюджет");
    ASSERT_EQ(hits.size(), 2u);
    // The cut keeps 50 characters before the word and 160 in total: 50 + 6 + 104. Text is left out
    // on both sides, so both ends get an ellipsis.
    EXPECT_EQ(hits[0].snippet, "…" + repeat("ж", 50) + "бюджет" + repeat("ю", 104) + "…");
    // 100 characters fit whole, so there is no ellipsis, and the outer spaces are trimmed.
    EXPECT_EQ(hits[1].snippet, repeat("ж", 9) + "бюджет" + repeat("ю", 83));
}

}  // namespace
