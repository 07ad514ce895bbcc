// The reply queue over a seeded store: which letters enter it (the newest of a
// thread, not the user's own, not automatic notices), what each reason is worth,
// and its order.
#include "core/persons/reply_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::persons {
namespace {

// The clock is handed to reply_queue as an argument, so ages and the window are the same on every
// run.
constexpr std::int64_t kNow = 1'780'000'000;

std::vector<std::string> reasons_of(const std::vector<ReplyQueueItem>& queue, std::int64_t id) {
    for (const auto& item : queue)
        if (item.summary.id == id) return item.reasons;
    // A letter missing from the queue gives this marker, not an empty list. That keeps "queued
    // without a reason" apart from "not queued", which the expectation on crowded depends on.
    return {"(не в очереди)"};
}

std::vector<std::int64_t> ids_of(const std::vector<ReplyQueueItem>& queue) {
    std::vector<std::int64_t> ids;
    for (const auto& item : queue) ids.push_back(item.summary.id);
    return ids;
}

class ReplyQueue : public ::testing::Test {
protected:
    // The account a1 is "a1@corp.ru".
    std::int64_t letter(test::SeedLetter l) {
        // A letter carrying exactly this date is moved to just over an hour before kNow, one
        // second further back each time: the first gets kNow - 3601, the second kNow - 3602.
        // Letters seeded later are therefore older, and no two tie on date. Any other date is kept
        // and does not advance the counter.
        if (l.date == 1'700'000'000) l.date = kNow - 3600 - static_cast<std::int64_t>(++seeded_);
        return mail.add(l);
    }
    std::vector<ReplyQueueItem> queue(std::int64_t days = 7, std::int32_t min_score = 1) {
        // A failed call is recorded as a test failure and then gives an empty queue, so the
        // caller's own expectations still run.
        auto q = reply_queue(mail.store(), days, min_score, kNow);
        EXPECT_TRUE(q) << q.error().text();
        return q ? *q : std::vector<ReplyQueueItem>{};
    }
    void person(const std::string& email, const std::string& category, bool rule) {
        // Both inserts go in one exec because last_insert_rowid() in the second must still mean
        // the person added by the first.
        mail.exec("INSERT INTO persons (name, category, created_at, updated_at) VALUES ('Имя', '" + category +
                  "', 0, 0); INSERT INTO person_emails (email, person_id) VALUES ('" + email +
                  "', last_insert_rowid());");
        // The rule finds its person through the address, so it has to come after the insert above.
        // Columns other than these two take their defaults.
        if (rule)
            mail.exec("INSERT INTO person_rules (person_id, updated_at) SELECT person_id, 0 FROM person_emails "
                      "WHERE email = '" + email + "';");
    }

    test::MailStore mail;
    int seeded_ = 0;
};

TEST_F(ReplyQueue, ReasonsAndTheirPoints) {
    // Three addresses in "to", the account's own among them, still count as personal; the next
    // letter adds a fourth through "cc" and loses the reason.
    const auto personal = letter({.to = "a1@corp.ru, b@corp.ru, c@corp.ru", .body = "Добрый день."});
    const auto crowded = letter({.to = "a1@corp.ru, b@corp.ru, c@corp.ru", .cc = "d@corp.ru", .body = "Добрый день."});
    const auto asks = letter({.to = "x@corp.ru", .body = "Прошу проверить договор."});
    const auto pays = letter({.from_addr = "noreply@bank.ru", .to = "x@corp.ru", .body = "Срок оплаты истекает."});
    person("vip@corp.ru", "", true);
    // Already read, and yet it is expected in the queue.
    const auto vip = letter({.from_addr = "vip@corp.ru", .to = "x@corp.ru", .body = "Добрый день.", .seen = true});
    person("client@corp.ru", "клиент", false);
    const auto client = letter({.from_addr = "client@corp.ru", .to = "x@corp.ru", .body = "Добрый день."});

    const auto q = queue();
    EXPECT_EQ(reasons_of(q, personal), std::vector<std::string>{"лично вам"});
    EXPECT_EQ(reasons_of(q, crowded), std::vector<std::string>{}) << "four addresses: not personal";
    EXPECT_EQ(reasons_of(q, asks), std::vector<std::string>{"вас просят"});
    EXPECT_EQ(reasons_of(q, pays), (std::vector<std::string>{"есть срок", "нужна оплата"}))
        << "a bulk sender about a payment loses nothing";
    EXPECT_EQ(reasons_of(q, vip), std::vector<std::string>{"важный человек"});
    EXPECT_EQ(reasons_of(q, client), std::vector<std::string>{"клиент"});
    for (const auto& item : q) {
        // crowded scores 1 with no reason at all, which is just enough for the default min_score
        // of 1: the bound is inclusive. Two reasons add up in one score, as pays shows with 8.
        const std::map<std::int64_t, std::int32_t> scores = {{personal, 4}, {crowded, 1}, {asks, 3},
                                                             {pays, 8},     {vip, 10},    {client, 3}};
        EXPECT_EQ(item.score, scores.at(item.summary.id)) << item.summary.id;
    }
    // By score, equal scores newest first (asks is newer than client).
    EXPECT_EQ(ids_of(q), (std::vector<std::int64_t>{vip, pays, personal, asks, client, crowded}));
    // With a minimum of 5, personal with its 4 points is the first to fall out.
    EXPECT_EQ(ids_of(queue(7, 5)), (std::vector<std::int64_t>{vip, pays}));
}

TEST_F(ReplyQueue, OnlyTheNewestLetterOfAThreadAndNeverTheUsersOwn) {
    const auto older = letter({.body = "Прошу ответить.", .thread_key = "t1"});
    // The newer letter asks for nothing, but it still displaces the older one that does: the
    // thread is judged by its latest letter.
    const auto newer = letter({.body = "Спасибо.", .date = kNow - 60, .thread_key = "t1"});
    // The user's own copy neither enters nor claims its thread.
    const auto mine = letter({.from_addr = "a1@corp.ru", .date = kNow - 30, .thread_key = "t2"});
    // Dated kNow - 3602, well before the user's own letter in t2 at kNow - 30, so it would be lost
    // if that letter counted as the thread's newest.
    const auto theirs = letter({.body = "Прошу ответить.", .thread_key = "t2"});
    const auto notice = letter({.subject = "Приглашение на встречу", .body = "Встреча"});
    const auto q = queue();
    EXPECT_EQ(std::ranges::count(ids_of(q), older), 0);
    EXPECT_EQ(std::ranges::count(ids_of(q), newer), 1);
    EXPECT_EQ(std::ranges::count(ids_of(q), mine), 0);
    EXPECT_EQ(std::ranges::count(ids_of(q), theirs), 1);
    EXPECT_EQ(std::ranges::count(ids_of(q), notice), 0) << "an automatic notice";
    EXPECT_TRUE(queue(0).empty()) << "a window that starts now";
}

}  // namespace
}  // namespace vrk::persons
