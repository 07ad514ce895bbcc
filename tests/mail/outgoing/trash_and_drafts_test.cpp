// Drafts saved, listed and deleted, with and without the trash; drafts written
// by the object sync; and the trash filing that both drafts and signatures use.
#include <gtest/gtest.h>

#include "core/mail/outgoing/drafts.hpp"
#include "core/mail/outgoing/drafts_list.hpp"
#include "core/trash/trash_payload.hpp"
#include "core/trash/trash_put.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;
using test::scalar;

// Takes drafts through saving, listing and both ways of deleting, then reads the trash table
// directly to see what was filed. upsert_draft hands back the id that the later updates and
// deletes work with, while apply_draft_sync takes and returns the same id as text. The trash
// functions are also called on their own, on a connection locked from the store. Each test builds
// its own MailStore, and times are passed in as offsets from one fixed moment, so list order and
// stored times can be checked exactly.
constexpr std::int64_t kNow = 1'700'000'000;

// trash_rows fills this by position from its SELECT. The first six members are all strings, so a
// changed order here or in the query would still compile and quietly swap values.
struct TrashRow {
    std::string kind, title, detail, account_id, data, sync_id;
    std::int64_t deleted_at = 0;
};

// Returns the items in the order of their ids. A failed query gives an empty list, but the EXPECT
// has already failed the test by then, so a check for an empty trash can't pass because of it.
std::vector<TrashRow> trash_rows(store::Store& store) {
    auto conn = store.lock();
    auto rows = conn->query_rows(
        "SELECT kind, title, detail, account_id, data, sync_id, deleted_at FROM trash ORDER BY id", {},
        [](const store::Row& r) {
            return TrashRow{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.integer(6)};
        });
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? *rows : std::vector<TrashRow>{};
}

// Gives a reply draft with no source letter and a fixed payload, so a test names only the fields
// it is about. Pass std::nullopt as the account for a draft that belongs to none.
DraftContent content(std::string subject, std::string recipients = "", std::optional<std::string> account = "a1") {
    return {std::move(account),   "reply", std::nullopt, R"({"body":"текст"})", std::move(subject),
            std::move(recipients)};
}

TEST(Drafts, SaveUpdatesOrCreatesAndListsNewestFirst) {
    MailStore mail;
    auto first = upsert_draft(mail.store(), std::nullopt, content("Первый"), kNow);
    ASSERT_TRUE(first.ok()) << first.error().text();
    auto again = upsert_draft(mail.store(), *first, content("Первый, правка"), kNow + 5);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);

    // An id that names no draft is not taken over: the draft gets a new one.
    auto stray = upsert_draft(mail.store(), 999, content("Второй"), kNow + 1);
    ASSERT_TRUE(stray.ok());
    EXPECT_NE(*stray, 999);

    auto list = list_drafts(mail.store());
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 2u);
    // The first draft leads although it was created earlier: its edit at kNow + 5 is later than
    // the other's kNow + 1. The order follows the last save, not the id.
    EXPECT_EQ((*list)[0].id, *first);
    EXPECT_EQ((*list)[0].subject, "Первый, правка");
    EXPECT_EQ((*list)[0].updated_at, kNow + 5);
    EXPECT_EQ((*list)[0].mode, "reply");
    EXPECT_EQ((*list)[1].id, *stray);

    ASSERT_TRUE(delete_draft(mail.store(), *stray).ok());
    // Deleting an id that names no draft succeeds and leaves the others alone. Neither call to
    // delete_draft files anything in the trash, which is checked below.
    ASSERT_TRUE(delete_draft(mail.store(), 12345).ok());
    EXPECT_EQ(list_drafts(mail.store())->size(), 1u);
    EXPECT_TRUE(trash_rows(mail.store()).empty());
}

// SQLite gives the id of the newest deleted row to the next one; a composer
// still holding the deleted draft's id must not save over the newer draft.
TEST(Drafts, IdsOfDeletedDraftsAreNeverGivenAgain) {
    MailStore mail;
    auto& s = mail.store();
    const auto kept = *upsert_draft(s, std::nullopt, content("Остаётся"), kNow);
    const auto stale = *upsert_draft(s, std::nullopt, content("Открыт в окне"), kNow + 1);
    ASSERT_TRUE(delete_draft_to_trash(s, stale, kNow + 2).ok());
    const auto newer = *upsert_draft(s, std::nullopt, content("Новый"), kNow + 3);
    EXPECT_GT(newer, stale);
    // This time the newest draft goes by the plain delete, not through the trash. Both ways must
    // retire the id, or the next draft would receive it again.
    ASSERT_TRUE(delete_draft(s, newer).ok());
    const auto newest = *upsert_draft(s, std::nullopt, content("Новейший"), kNow + 4);
    EXPECT_GT(newest, newer);

    // The window saves under the id it still holds: a draft of its own.
    const auto saved = *upsert_draft(s, stale, content("Открыт в окне, правка"), kNow + 5);
    EXPECT_NE(saved, newest);
    // The stale id is not revived for the returning window either: the save gets an id above all
    // those given so far.
    EXPECT_GT(saved, newest);
    const auto drafts = list_drafts(s);
    ASSERT_TRUE(drafts.ok());
    std::vector<std::string> subjects;
    for (const auto& d : *drafts) subjects.push_back(d.subject);
    EXPECT_EQ(subjects, (std::vector<std::string>{"Открыт в окне, правка", "Новейший", "Остаётся"}));
    EXPECT_LT(kept, stale);
}

TEST(Drafts, TrashItemLabels) {
    struct Case {
        DraftContent draft;
        std::string title, detail, account;
    } cases[] = {
        {content("Счёт за май", "  anna@corp.ru, b@corp.ru \t"), "Счёт за май", "кому: anna@corp.ru, b@corp.ru", "a1"},
        {content(" \u00A0 ", ""), "Черновик без темы", "", "a1"},
        {content("", "   ", std::nullopt), "Черновик без темы", "", ""},
    };
    for (const auto& c : cases) {
        // A new store for each case, so that exactly one trash row and no remaining drafts can be
        // expected every time.
        MailStore mail;
        auto id = upsert_draft(mail.store(), std::nullopt, c.draft, kNow);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(delete_draft_to_trash(mail.store(), *id, kNow + 10).ok());
        auto rows = trash_rows(mail.store());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].kind, "draft");
        EXPECT_EQ(rows[0].title, c.title);
        EXPECT_EQ(rows[0].detail, c.detail);
        EXPECT_EQ(rows[0].account_id, c.account);
        EXPECT_EQ(rows[0].deleted_at, kNow + 10);
        EXPECT_TRUE(list_drafts(mail.store())->empty());
    }
}

TEST(Drafts, TrashKeepsTheWholeRowAndItsSyncId) {
    MailStore mail;
    auto id = upsert_draft(mail.store(), std::nullopt, content("Тема", "x@corp.ru"), kNow);
    ASSERT_TRUE(id.ok());
    // Saving the draft is enough to give it a sync entry, found by its kind and by its id written
    // as text. The id is read here to compare with what the trash item carries.
    const auto sync_id = scalar<std::string>(
        *mail.store().lock(),
        "SELECT sync_id FROM obj_sync_entries WHERE kind = 'draft' AND local_key = '" + std::to_string(*id) + "'");
    ASSERT_TRUE(delete_draft_to_trash(mail.store(), *id, kNow).ok());

    auto rows = trash_rows(mail.store());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sync_id, sync_id);
    // The data column holds a list of parts, each with a table name and the rows taken from it. A
    // draft lives in one table, so there is one part with one row, and the row keeps its original
    // id.
    auto parts = trash::Part::deserialize(rows[0].data);
    ASSERT_TRUE(parts.ok());
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].tbl, "drafts");
    ASSERT_EQ((*parts)[0].rows.size(), 1u);
    EXPECT_EQ((*parts)[0].rows[0].at("id"), *id);
    EXPECT_EQ((*parts)[0].rows[0].at("payload"), R"({"body":"текст"})");
    // The delete trigger marked the entry; the trash knows the id as a whole word.
    EXPECT_EQ(scalar(mail.store(), "SELECT deleted FROM obj_sync_entries WHERE sync_id = '" + sync_id + "'"), 1);
    auto conn = mail.store().lock();
    EXPECT_TRUE(*trash::trash_has_sync_id(*conn, sync_id));
    // The shortened id is a prefix of the stored one, so a plain substring search would wrongly
    // find it.
    EXPECT_FALSE(*trash::trash_has_sync_id(*conn, sync_id.substr(0, sync_id.size() - 1)));
}

TEST(Drafts, TrashingAnUnknownIdFilesNothing) {
    MailStore mail;
    // An unknown id is no error, and no empty item is filed for it.
    ASSERT_TRUE(delete_draft_to_trash(mail.store(), 77, kNow).ok());
    EXPECT_TRUE(trash_rows(mail.store()).empty());
}

// The item and the delete stand or fall together: when the delete fails, the
// trash item written just before it goes as well.
TEST(Drafts, FailedDeleteLeavesNoTrashItem) {
    MailStore mail;
    auto id = upsert_draft(mail.store(), std::nullopt, content("Тема"), kNow);
    ASSERT_TRUE(id.ok());
    mail.exec("CREATE TRIGGER refuse_draft_delete BEFORE DELETE ON drafts BEGIN SELECT RAISE(ABORT, 'нельзя'); END;");

    auto status = delete_draft_to_trash(mail.store(), *id, kNow);
    ASSERT_FALSE(status.ok());
    // The text given to RAISE in the trigger reaches the caller behind the storage prefix, which
    // shows that the delete failed for this reason and no other.
    EXPECT_EQ(status.error().text(), "хранилище: нельзя");
    EXPECT_TRUE(trash_rows(mail.store()).empty());
    EXPECT_EQ(list_drafts(mail.store())->size(), 1u);
}

TEST(Trash, RefusesTablesOutsideTheTrash) {
    MailStore mail;
    auto conn = mail.store().lock();
    // A part is described by a table, a WHERE clause and the values bound to it. The table name is
    // checked against those the trash supports, and a refusal leaves no item behind.
    auto put = trash::trash_put(*conn, "draft", "x", "", "", {{"messages", "id = ?1", {std::int64_t{1}}}}, kNow);
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.error().detail(), "корзина: таблица messages не поддерживается");
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM trash"), 0);
}

TEST(Trash, FindsSyncIdsAsWholeWords) {
    MailStore mail;
    // One item can carry several sync ids, separated by spaces. Of the ids tried below, "o-bb" and
    // "o-a" are only beginnings of stored ones and must not match.
    mail.exec("INSERT INTO trash (kind, data, deleted_at, sync_id) VALUES ('draft', '[]', 0, 'o-aa o-bbb')");
    auto conn = mail.store().lock();
    const std::pair<const char*, bool> cases[] = {{"o-aa", true}, {"o-bbb", true}, {"o-bb", false}, {"o-a", false}};
    for (auto [id, found] : cases) EXPECT_EQ(*trash::trash_has_sync_id(*conn, id), found) << id;
}

class DraftSync : public ::testing::Test {
  protected:
    // A key of std::nullopt means the draft has no local row yet. The result is the row's id as
    // text, to be passed as the key next time. The lock is released on return, before only_draft
    // takes it again.
    Result<std::string> apply(const std::optional<std::string>& key, const char* data, const char* account = "a1") {
        auto conn = mail.store().lock();
        return apply_draft_sync(*conn, key, json::Value::parse(data), account, kNow);
    }
    // Fails the test unless exactly one draft exists, so clear the table before applying another
    // new one. With no drafts it returns an empty row rather than calling front() on an empty
    // list.
    DraftRow only_draft() {
        auto list = list_drafts(mail.store());
        EXPECT_TRUE(list.ok() && list->size() == 1u);
        return list.ok() && !list->empty() ? list->front() : DraftRow{};
    }
    MailStore mail;
};

TEST_F(DraftSync, ClampsTimeAndReadsMissingKeysAsEmpty) {
    // A time ahead of the clock is cut to kNow + 60: 1700000120 is kNow + 120 and is stored as
    // 1700000060. A past time such as 1699999000 is kept. A missing value, a fractional literal
    // such as 1.5e9 and a number too large for a signed 64-bit integer all become 1.
    struct Case {
        const char* data;
        std::int64_t updated_at;
    } cases[] = {
        {R"({"payload":"p"})", 1},
        {R"({"updatedAt":1700000120})", kNow + 60},
        {R"({"updatedAt":1699999000})", 1'699'999'000},
        {R"({"updatedAt":1.5e9})", 1},
        {R"({"updatedAt":18446744073709551615})", 1},
    };
    for (const auto& c : cases) {
        // only_draft expects a single row, so the draft of the previous case has to go first.
        mail.exec("DELETE FROM drafts");
        auto key = apply(std::nullopt, c.data);
        ASSERT_TRUE(key.ok()) << key.error().text();
        const DraftRow d = only_draft();
        EXPECT_EQ(std::to_string(d.id), *key);
        EXPECT_EQ(d.updated_at, c.updated_at) << c.data;
        EXPECT_EQ(d.mode, "");  // not the column's default "new"
        EXPECT_EQ(d.account_id, "a1");
    }
}

TEST_F(DraftSync, SourceLetterPrefersTheDraftsOwnAccount) {
    // Both letters share one Message-ID, and the one in the other account is added first to get
    // the lower id. The ASSERT_LT holds that order in place: taking simply the first match would
    // give the wrong letter.
    const auto other = mail.add({.account = "a0", .message_id = "m@x"});
    const auto own = mail.add({.account = "a1", .message_id = "m@x"});
    ASSERT_LT(other, own);
    ASSERT_TRUE(apply(std::nullopt, R"({"sourceMid":"m@x","subject":"Re"})").ok());
    EXPECT_EQ(only_draft().source_id, own);

    mail.exec("DELETE FROM drafts");
    // A source letter that isn't in the store doesn't stop the draft: it is saved without a
    // source_id.
    ASSERT_TRUE(apply(std::nullopt, R"({"sourceMid":"нет@x"})").ok());
    EXPECT_FALSE(only_draft().source_id);
}

TEST_F(DraftSync, LocalKeyUpdatesOrFallsBackToInsert) {
    auto first = apply(std::nullopt, R"({"subject":"один"})");
    ASSERT_TRUE(first.ok());
    auto same = apply(*first, R"({"subject":"два"})");
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, *first);
    EXPECT_EQ(only_draft().subject, "два");

    // The key names no row, so the draft is inserted under an id of its own and the caller must
    // keep the returned key, not the one it sent. The earlier draft stays, which makes two.
    auto fresh = apply(std::string("9999"), R"({"subject":"три"})");
    ASSERT_TRUE(fresh.ok());
    EXPECT_NE(*fresh, "9999");
    EXPECT_EQ(list_drafts(mail.store())->size(), 2u);
}

}  // namespace
}  // namespace vrk::mail
