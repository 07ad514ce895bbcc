#include "core/mail/letters/thread_keys.hpp"

#include <gtest/gtest.h>

#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "tests/mail/letters/fetched_letter.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::Fetched;

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kDate = 1'750'000'000;

std::string key_of(test::MailStore& mail, const Fetched& fetched,
                   const std::string& account = "a1") {
    auto conn = mail.store().lock();
    auto key = assign_thread_keys(*conn, account, fetched.letter());
    EXPECT_TRUE(key.ok()) << (key.ok() ? "" : key.error().text());
    return key.ok() ? *key : "";
}

TEST(ThreadKeys, ReplyTakesTheKeyOfTheStoredLetterItNamesLast) {
    test::MailStore mail;
    mail.add({.thread_key = "s:alpha|parent@x", .message_id = "parent@x"});
    mail.add({.thread_key = "s:beta|older@x", .message_id = "older@x"});
    mail.add({.message_id = "unkeyed@x"});
    mail.add({.account = "a2", .thread_key = "foreign-key", .message_id = "foreign@x"});

    struct Case {
        const char* what;
        std::vector<std::string> refs;
        std::string expected;
    };
    const Case cases[] = {
        {"the parent decides whatever the subject", {"parent@x"}, "s:alpha|parent@x"},
        {"the id named last wins", {"parent@x", "older@x"}, "s:beta|older@x"},
        {"a letter without a key is passed over", {"parent@x", "unkeyed@x"}, "s:alpha|parent@x"},
        {"another account's letter is not considered", {"foreign@x"}, "id:own@x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_of(mail, {.subject = "Привет", .message_id = "own@x", .refs = c.refs}),
                  c.expected)
            << c.what;
    }
}

TEST(ThreadKeys, SameSubjectJoinsOnlyARecentConversationWithASharedPartner) {
    test::MailStore mail;
    const std::int64_t inbox = mail.mailbox("a1", "inbox");
    Fetched first{.uid = 1, .date = kDate, .message_id = "first@x"};
    auto stored = insert_messages(mail.store(), "a1", inbox, {first.letter()});
    ASSERT_TRUE(stored.ok()) << stored.error().text();
    const std::string opened = "s:договор поставки|first@x";
    ASSERT_EQ(key_of(mail, first), opened);

    struct Case {
        const char* what;
        Fetched letter;
        std::string expected;
    };
    const Case cases[] = {
        {"a reply prefix, case and spacing do not matter",
         {.subject = "RE:  Fwd: договор   ПОСТАВКИ",
          .date = kDate + 30 * kDay,
          .message_id = "m@x"},
         opened},
        {"30 days earlier still joins", {.date = kDate - 30 * kDay, .message_id = "m@x"}, opened},
        {"one second past 30 days opens a new one",
         {.date = kDate + 30 * kDay + 1, .message_id = "m@x"},
         "s:договор поставки|m@x"},
        {"31 days later opens a new one",
         {.date = kDate + 31 * kDay, .message_id = "m@x"},
         "s:договор поставки|m@x"},
        {"another partner opens a new one",
         {.from = "other@elsewhere.ru", .message_id = "m@x"},
         "s:договор поставки|m@x"},
        {"the partner in copy is shared",
         {.from = "other@elsewhere.ru", .message_id = "m@x", .to = "Partner@Supplier.ru"},
         opened},
        {"only the user's own addresses share nothing",
         {.from = "A1@corp.ru", .message_id = "m@x", .to = "a1@corp.ru"},
         "s:договор поставки|m@x"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_of(mail, c.letter), c.expected) << c.what;
}

TEST(ThreadKeys, ShortSubjectsAndMissingIdsGiveTheLettersOwnKey) {
    test::MailStore mail;
    struct Case {
        const char* what;
        Fetched letter;
        std::string expected;
    };
    const Case cases[] = {
        {"six characters", {.uid = 17, .subject = "Привет", .message_id = "m1@x"}, "id:m1@x"},
        {"seven after the prefix goes",
         {.uid = 17, .subject = "Re: Привет!", .message_id = "m1@x"},
         "id:m1@x"},
        {"empty subject", {.uid = 17, .subject = "", .message_id = "m1@x"}, "id:m1@x"},
        {"no subject", {.uid = 17, .subject = "(без темы)", .message_id = "m1@x"}, "id:m1@x"},
        {"no Message-ID, short subject", {.uid = 17, .subject = "Привет"}, "id:17-1750000000"},
        {"no Message-ID, long subject", {.uid = 17}, "s:договор поставки|17-1750000000"},
        // An empty Message-ID names no letter: sharing it would merge strangers' letters.
        {"empty Message-ID",
         {.uid = 17, .subject = "Привет", .message_id = ""},
         "id:17-1750000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_of(mail, c.letter), c.expected) << c.what;
}

TEST(ThreadKeys, OpeningKeysStoredLettersOldestFirst) {
    test::TempDir dir;
    const std::string path = (dir / "vrk.sqlite").string();
    {
        auto opened = store::Store::open_file(path);
        ASSERT_TRUE(opened.ok());
        auto conn = opened->lock();
        test::exec(
            *conn,
            "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', "
            "'a1@corp.ru', 'a1', 0);"
            "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
            // The reply is stored first, so only the order by date keys its parent before it.
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, "
            "from_addr, date, refs) "
            "VALUES (1, 'a1', 1, 2, 'reply@x', 'Совсем другая тема', 'p@x.ru', 2000, 'root@x');"
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, "
            "from_addr, date) "
            "VALUES (2, 'a1', 1, 1, 'root@x', 'Договор поставки', 'p@x.ru', 1000);"
            "INSERT INTO messages (id, account_id, mailbox_id, uid, subject, from_addr, date) "
            "VALUES (3, 'a1', 1, -3, 'Привет', 'p@x.ru', 3000);");
    }
    auto reopened = store::Store::open_file(path, store_open_hooks());
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    auto conn = reopened->lock();
    auto keys = store::collect_string_rows(*conn, "SELECT thread_key FROM messages ORDER BY id");
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(*keys, (std::vector<std::string>{"s:договор поставки|root@x",
                                               "s:договор поставки|root@x", "id:0-3000"}));
}

}  // namespace
}  // namespace vrk::mail
