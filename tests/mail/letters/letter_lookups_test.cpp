/*
 * Seeds a small mail store through the fixture and checks the lookups that turn an identifier into
 * a letter and the calls that change its read mark. The lookup by Message-ID passes over junk and
 * trash and favours the inbox, while the card lookup takes the newest copy from whichever folder
 * holds it. Both strip whitespace and angle brackets from what they are given before comparing.
 * Row ids returned while seeding serve as the expected answers, and id 404 stands for a letter
 * that does not exist.
 */
#include "core/mail/letters/letter_lookups.hpp"

#include <gtest/gtest.h>

#include "core/store/store.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

// A failed lookup also comes back as nullopt, but the expectation has by then recorded the
// failure, so a test expecting nullopt cannot pass on an error.
std::optional<std::int64_t> find(test::MailStore& mail, std::string_view mid) {
    auto found = message_by_message_id(mail.store(), mid);
    EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().text());
    return found.ok() ? *found : std::nullopt;
}

TEST(MessageByMessageId, FindsEitherSpellingAndPrefersTheInbox) {
    test::MailStore mail;
    const std::int64_t bare = mail.add({.message_id = "bare@x"});
    const std::int64_t bracketed = mail.add({.message_id = "<bracketed@x>"});
    for (std::string_view given : {"bare@x", "  bare@x\n", "<bare@x>", "<<bare@x>>"}) {
        EXPECT_EQ(find(mail, given), bare) << given;
    }
    for (std::string_view given : {"bracketed@x", "<bracketed@x>", " <<bracketed@x> "}) {
        EXPECT_EQ(find(mail, given), bracketed) << given;
    }

    // The sent copy is newer, 2000 against 1000, so choosing by date alone would return the wrong
    // row.
    const std::int64_t inbox_copy = mail.add({.date = 1000, .message_id = "copy@x"});
    mail.add({.role = "sent", .date = 2000, .message_id = "copy@x"});
    EXPECT_EQ(find(mail, "copy@x"), inbox_copy);
    const std::int64_t archived =
        mail.add({.role = "archive", .date = 1000, .message_id = "moved@x"});
    // This copy still lies in the archive and is newer than the expected one, but its pending move
    // to trash already rules it out, like the copies in trash and junk below.
    mail.add({.role = "archive", .date = 3000, .pending = "trash", .message_id = "moved@x"});
    mail.add({.role = "trash", .date = 4000, .message_id = "moved@x"});
    mail.add({.role = "junk", .date = 5000, .message_id = "moved@x"});
    EXPECT_EQ(find(mail, "moved@x"), archived);
    mail.add({.role = "junk", .message_id = "spam@x"});
    EXPECT_EQ(find(mail, "spam@x"), std::nullopt);
}

TEST(MessageByMessageId, NothingLeftAfterTrimmingAsksNothing) {
    test::MailStore mail;
    // A query with the empty identifier would find this letter.
    mail.add({.message_id = ""});
    for (std::string_view given : {"", "  ", "<>", " <<>> "}) {
        auto found = message_by_message_id(mail.store(), given);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(*found, std::nullopt) << given;
    }
}

// The chat's mail card opens the letter wherever it lies, the newest copy first.
TEST(MessageByMessageIds, NewestLetterAnywhereInEitherSpelling) {
    test::MailStore mail;
    mail.add({.date = 1000, .message_id = "card@x"});
    // Added second of three and dated 3000 against 1000 and 2000, so neither the lowest nor the
    // highest row id gives the right answer by chance.
    const std::int64_t newer = mail.add({.role = "trash", .date = 3000, .message_id = "<card@x>"});
    mail.add({.role = "sent", .date = 2000, .message_id = "card@x"});
    // This row would answer "<>" and "  " if the trimmed, empty identifier reached the query.
    mail.add({.message_id = ""});
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"card@x", newer}, {"<<card@x>>", newer}, {" <card@x> ", newer},
        {"<>", std::nullopt}, {"  ", std::nullopt}, {"other@x", std::nullopt},
    };
    for (const auto& [given, expected] : cases) {
        auto found = message_by_message_ids(mail.store(), given);
        ASSERT_TRUE(found.ok()) << found.error().text();
        EXPECT_EQ(*found, expected) << given;
    }
}

TEST(LetterLookups, MessageIdAndOwnText) {
    test::MailStore mail;
    // The attribution line and the quoted line after the reply must be cut from the returned body,
    // along with the blank line before them.
    const std::int64_t reply = mail.add({.body = "Согласен, подпишем в пятницу.\n\nПт, 4 июля 2025 "
                                                 "г. Анна пишет:\n> Подпишем договор?\n",
                                         .message_id = "r@x"});
    const std::int64_t plain = mail.add({});
    auto own = message_body_by_id(mail.store(), reply);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->message_id, "r@x");
    EXPECT_EQ(own->body, "Согласен, подпишем в пятницу.");
    auto missing = message_body_by_id(mail.store(), 404);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "хранилище: Query returned no rows");

    auto conn = mail.store().lock();
    EXPECT_EQ(message_id_of(*conn, reply), "r@x");
    // A letter without a Message-ID and a row that does not exist give the same nullopt, so a
    // caller cannot tell them apart by this result.
    EXPECT_EQ(message_id_of(*conn, plain), std::nullopt);
    EXPECT_EQ(message_id_of(*conn, 404), std::nullopt);
}

TEST(LetterLookups, ReadMarksAnswerWhereToSetTheFlag) {
    test::MailStore mail;
    const std::int64_t id = mail.add({.role = "archive", .uid = 77, .seen = true});
    auto location = set_seen(mail.store(), id, false);
    ASSERT_TRUE(location.ok()) << location.error().text();
    EXPECT_EQ(*location, (LetterLocation{"a1", "archive", 77}));
    EXPECT_EQ(
        test::scalar(mail.store(), "SELECT seen FROM messages WHERE id = " + std::to_string(id)),
        0);

    ASSERT_TRUE(mark_seen(mail.store(), id).ok());
    // Marking a missing letter as seen succeeds quietly, whereas set_seen below reports an error
    // for the same id, since it has a location to return.
    ASSERT_TRUE(mark_seen(mail.store(), 404).ok());
    EXPECT_EQ(
        test::scalar(mail.store(), "SELECT seen FROM messages WHERE id = " + std::to_string(id)),
        1);

    // A letter only moved in the store has no UID to set the flag under: its
    // mark is kept here, and opening it is no failure.
    const std::int64_t local = mail.add({.uid = -5});
    auto nowhere = set_seen(mail.store(), local, true);
    ASSERT_TRUE(nowhere.ok()) << nowhere.error().text();
    EXPECT_EQ(*nowhere, std::nullopt);
    EXPECT_EQ(
        test::scalar(mail.store(), "SELECT seen FROM messages WHERE id = " + std::to_string(local)),
        1);
    auto missing = set_seen(mail.store(), 404, true);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "хранилище: Query returned no rows");
}

}  // namespace
}  // namespace vrk::mail
