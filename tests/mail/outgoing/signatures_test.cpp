// How the default signature moves as signatures are saved, chosen and deleted
// into the trash.
#include <gtest/gtest.h>

#include "core/mail/outgoing/signatures_store.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;
using test::scalar;

// "name*" for the default, in list order.
std::vector<std::string> listed(store::Store& store) {
    auto list = list_signatures(store);
    EXPECT_TRUE(list.ok());
    std::vector<std::string> out;
    for (const auto& s : *list) out.push_back(s.is_default ? s.name + "*" : s.name);
    return out;
}

std::int64_t save(store::Store& store, std::string name, bool is_default, std::int64_t now, std::int64_t id = 0) {
    // An id of 0 asks for a new signature; the id of an existing one saves over it and comes back
    // unchanged. The html and text are the same for each signature, so the tests tell them apart
    // by name.
    auto saved = save_signature(store, {id, std::move(name), "<b>html</b>", "text", is_default}, now);
    EXPECT_TRUE(saved.ok()) << saved.error().text();
    return saved.ok() ? *saved : 0;
}

TEST(Signatures, FirstSavedBecomesDefaultAndMarksMoveAsSaved) {
    MailStore mail;
    auto& s = mail.store();
    // Saved with surrounding spaces and without the mark, yet listed as "Б*": the name is trimmed,
    // and the only signature becomes the default.
    const auto b = save(s, "  Б  ", false, 100);
    EXPECT_EQ(listed(s), (std::vector<std::string>{"Б*"}));
    const auto a = save(s, "А", false, 101);
    EXPECT_EQ(listed(s), (std::vector<std::string>{"Б*", "А"}));

    // An existing default saved unmarked stays the default.
    EXPECT_EQ(save(s, "Б", false, 102, b), b);
    EXPECT_EQ(listed(s), (std::vector<std::string>{"Б*", "А"}));

    save(s, "В", true, 103);
    // The default comes first and the others follow by name, so "В" leads here although it sorts
    // last. Marking it also took the mark from "Б": one signature holds it at a time.
    EXPECT_EQ(listed(s), (std::vector<std::string>{"В*", "А", "Б"}));
    save(s, "А", true, 104, a);
    EXPECT_EQ(listed(s), (std::vector<std::string>{"А*", "Б", "В"}));

    ASSERT_TRUE(set_default_signature(s, b).ok());
    EXPECT_EQ(listed(s), (std::vector<std::string>{"Б*", "А", "В"}));
    // An id that names no signature still succeeds, but the old mark is cleared: nothing is
    // starred and the list falls back to plain name order.
    ASSERT_TRUE(set_default_signature(s, 9999).ok());
    EXPECT_EQ(listed(s), (std::vector<std::string>{"А", "Б", "В"}));

    auto one = list_signatures(s);
    EXPECT_EQ(one->front().html, "<b>html</b>");
}

TEST(Signatures, DeletingTheDefaultMakesTheNewestRemainingOneDefault) {
    MailStore mail;
    auto& s = mail.store();
    const auto a = save(s, "А", false, 100);
    const auto b = save(s, "Б", false, 300);  // newest
    save(s, "В", false, 200);
    ASSERT_EQ(listed(s), (std::vector<std::string>{"А*", "Б", "В"}));

    // "Б" takes the mark because its save time of 300 beats 200 for "В". The times run against the
    // order of saving, so picking the last one inserted would give "В" instead.
    ASSERT_TRUE(delete_signature_to_trash(s, a, 400).ok());
    EXPECT_EQ(listed(s), (std::vector<std::string>{"Б*", "В"}));
    // In SQL, joining with NULL gives NULL, so this match also shows that no column is NULL. The
    // trailing bar is an empty account_id: a signature is filed without an account.
    EXPECT_EQ(
        scalar<std::string>(*s.lock(), "SELECT kind || '|' || title || '|' || detail || '|' || account_id FROM trash"),
        "signature|А|подпись|");

    // Deleting one that is not the default leaves the mark where it is.
    ASSERT_TRUE(delete_signature_to_trash(s, save(s, "Г", false, 500), 600).ok());
    EXPECT_EQ(listed(s), (std::vector<std::string>{"Б*", "В"}));

    ASSERT_TRUE(delete_signature_to_trash(s, b, 700).ok());
    // An unknown id is accepted and files nothing, so the count below is 3: "А", "Г" and "Б".
    ASSERT_TRUE(delete_signature_to_trash(s, 4242, 700).ok());
    EXPECT_EQ(listed(s), (std::vector<std::string>{"В*"}));
    EXPECT_EQ(scalar(s, "SELECT COUNT(*) FROM trash"), 3);
}

// The trash item, the delete and the new default stand or fall together.
TEST(Signatures, FailedDeleteLeavesNoTrashItem) {
    MailStore mail;
    auto& s = mail.store();
    // "А" is the default because it was saved first. Deleting it has to pass the mark to "Б", and
    // that update is what the trigger aborts. The trigger is created after both saves so that they
    // don't trip it.
    const auto a = save(s, "А", false, 100);
    save(s, "Б", false, 200);
    mail.exec(
        "CREATE TRIGGER refuse_new_default BEFORE UPDATE OF is_default ON signatures "
        "BEGIN SELECT RAISE(ABORT, 'сбой'); END;");

    ASSERT_FALSE(delete_signature_to_trash(s, a, 300).ok());
    EXPECT_EQ(listed(s), (std::vector<std::string>{"А*", "Б"}));
    EXPECT_EQ(scalar(s, "SELECT COUNT(*) FROM trash"), 0);
}

}  // namespace
}  // namespace vrk::mail
