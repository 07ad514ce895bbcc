// Letters from persons with a VIP rule, whether each waits for the user's
// answer, and the writing and reading of rules and nudges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/persons/person_rules.hpp"
#include "core/persons/vip_letters.hpp"
#include "core/persons/vip_nudge.hpp"
#include "tests/analysis/analysis_store.hpp"

using namespace vrk;
using persons::PersonRule;
using test::kDay;
using test::kNow;
using test::Letter;

namespace {

// The lower bound handed to vip_candidates. A letter dated exactly here is already outside, as the
// test on letters without a thread checks.
constexpr std::int64_t kSince = kNow - 3 * kDay;

// Seeds persons, their rules and letters from one sender into the store of the base fixture. A
// letter becomes a candidate only when its sender's address belongs to a person who also has a
// rule, so most tests call person, then rule, then from_boss, and read the result through
// candidates.
class VipLetters : public test::AnalysisStore {
protected:
    std::int64_t person(const std::string& name, std::initializer_list<std::string> emails) {
        std::int64_t id = 0;
        {
            // The lock lives only inside this block, so it is released before the caller goes on
            // to helpers that use the store themselves.
            auto conn = store().lock();
            EXPECT_TRUE(conn->execute("INSERT INTO persons (name, created_at, updated_at) VALUES (?1, 0, 0)", {name}).ok());
            // Read before the addresses go in, since each further insert may change the
            // connection's last row id.
            id = conn->last_insert_rowid();
            for (const auto& email : emails)
                EXPECT_TRUE(conn->execute("INSERT INTO person_emails (email, person_id) VALUES (?1, ?2)", {email, id}).ok());
        }
        return id;
    }

    void rule(std::int64_t person_id) {
        // ASSERT needs a void function and leaves only this helper, not the test that called it.
        // The rule means: notify about new letters, four hours to reply, channel "tg".
        ASSERT_TRUE(persons::save_person_rules(store(), person_id, PersonRule{true, 4, {"tg"}}, kNow).ok());
    }

    std::int64_t from_boss(std::int64_t date, std::optional<std::string> thread, std::string body,
                           std::string to = "me@corp.ru") {
        Letter l;
        // Mixed case on purpose: the rules are stored under other spellings of this address, and
        // the match must ignore case.
        l.from_addr = "Boss@Corp.ru";
        l.from_name = "Начальник";
        l.subject = "Отчёт";
        l.date = date;
        l.thread_key = std::move(thread);
        l.body = std::move(body);
        l.to = std::move(to);
        return add(l);
    }

    std::vector<persons::VipCandidate> candidates() {
        auto found = persons::vip_candidates(store(), kSince);
        // On failure the error is reported here and an empty list goes back, so tests that index
        // the result check its size first where the count matters.
        EXPECT_TRUE(found.ok()) << found.error().text();
        return found.ok() ? *found : std::vector<persons::VipCandidate>{};
    }
};

TEST_F(VipLetters, NoRulesNoCandidates) {
    // The person and the address are known, but rule() is not called, and that alone keeps the
    // letter out.
    person("Начальник", {"boss@corp.ru"});
    from_boss(kNow - 100, {}, "Пришлите отчёт?");
    EXPECT_TRUE(candidates().empty());
}

TEST_F(VipLetters, TheNewestLetterOfAThreadAsksWhenTheUserHasNotAnswered) {
    const auto boss = person("Начальник", {"boss@corp.ru"});
    rule(boss);
    from_boss(kNow - 3000, "t1", "Пришлите отчёт, пожалуйста.");
    from_boss(kNow - 2000, "t1", "Напоминаю про отчёт.");
    // The newest of three letters in t1 carries the question in its own words, above a quoted
    // line, and the user is one of two recipients.
    const auto newest = from_boss(kNow - 1000, "t1", "Андрей, когда будет отчёт?\n> Пришлите отчёт", "me@corp.ru, x@corp.ru");
    Letter other;  // a sender without a rule leaves the thread alone
    other.thread_key = "t1";
    other.date = kNow - 500;
    add(other);

    auto found = candidates();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (persons::VipCandidate{"a1", "boss@corp.ru", "Начальник", "Отчёт", "Начальник", newest,
                                               kNow - 1000, boss, true}));
}

TEST_F(VipLetters, TheUsersAnswerAsTheNewestLetterMeansNoAsk) {
    rule(person("Начальник", {"boss@corp.ru"}));
    from_boss(kNow - 3000, "t1", "Когда будет отчёт?");
    Letter answer;
    // What makes this the user's answer is a letter in the sent mailbox, later than the question;
    // its upper-case address must not matter.
    answer.role = "sent";
    answer.from_addr = "ME@corp.ru";
    answer.thread_key = "t1";
    answer.date = kNow - 1000;
    add(answer);
    auto found = candidates();
    ASSERT_EQ(found.size(), 1u);
    // An answered thread is still listed; only its ask flag is off.
    EXPECT_FALSE(found[0].ask);

    // An answer thrown away no longer counts.
    exec("UPDATE messages SET mailbox_id = " + std::to_string(mailbox("a1", "trash")) + " WHERE from_addr = 'ME@corp.ru'");
    EXPECT_TRUE(candidates()[0].ask);
}

TEST_F(VipLetters, LettersWithoutThreadAreUnansweredAndOnlyLaterLettersNotBeingMovedCount) {
    rule(person("Начальник", {"BOSS@corp.ru"}));
    const auto asks = from_boss(kNow - 100, {}, "Когда будет отчёт?");
    const auto tells = from_boss(kNow - 200, {}, "Отчёт получил, спасибо.");
    const auto others = from_boss(kNow - 300, {}, "Когда будет отчёт?", "x@corp.ru");
    // Dated exactly at the bound, so it must not appear: the comparison is strict.
    from_boss(kSince, {}, "Когда будет отчёт?");
    // This would be the first candidate by date. Once a pending move is set on it below, the list
    // has to start with asks instead.
    const auto moving = from_boss(kNow - 50, {}, "Когда будет отчёт?");
    exec("UPDATE messages SET pending = 'archive' WHERE id = " + std::to_string(moving));

    auto found = candidates();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].message_id, asks);
    EXPECT_TRUE(found[0].ask);
    EXPECT_EQ(found[1].message_id, tells);
    EXPECT_FALSE(found[1].ask);
    EXPECT_EQ(found[2].message_id, others);
    EXPECT_FALSE(found[2].ask);
}

TEST_F(VipLetters, RulesAreClampedJoinedReadBackAndRemoved) {
    const auto boss = person("Начальник", {"Boss@Corp.ru", "chief@corp.ru"});
    struct Case {
        // Hours are held to 0 through 168 when saved: 500 becomes 168 and -3 becomes 0, while both
        // ends pass unchanged.
        std::int64_t hours;
        std::int64_t stored;
    } cases[] = {{500, 168}, {-3, 0}, {0, 0}, {5, 5}, {168, 168}};
    for (const auto& c : cases) {
        // Each round saves over the same person's rule. The last case leaves 168 hours behind, and
        // the entry compared further down expects that value.
        ASSERT_TRUE(persons::save_person_rules(store(), boss, PersonRule{false, c.hours, {"tg", "chat"}}, kNow).ok());
        EXPECT_EQ(count("SELECT reply_hours FROM person_rules WHERE person_id = " + std::to_string(boss)), c.stored);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM person_rules WHERE channels = 'tg,chat' AND notify_new = 0 AND updated_at = " +
                    std::to_string(kNow)),
              1);

    // Untidy text written past the saving code, to show that reading trims the names and drops
    // empty ones: what remains is "tg" and "chat".
    exec("UPDATE person_rules SET channels = ' tg , ,chat,'");
    auto rules = persons::person_rules_by_email(store());
    ASSERT_TRUE(rules.ok()) << rules.error().text();
    // One rule gives two entries, one for each address of the person, under lower-case keys.
    ASSERT_EQ(rules->size(), 2u);
    const auto& entry = rules->at("boss@corp.ru");
    EXPECT_EQ(entry, (persons::PersonRuleEntry{boss, "Начальник", PersonRule{false, 168, {"tg", "chat"}}}));
    EXPECT_TRUE(rules->contains("chief@corp.ru"));

    ASSERT_TRUE(persons::save_person_rules(store(), boss, std::nullopt, kNow).ok());
    // Removing a rule that is already gone succeeds as well.
    ASSERT_TRUE(persons::save_person_rules(store(), boss, std::nullopt, kNow).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM person_rules"), 0);

    // No person has this id, so the save must report a storage error and not quietly do nothing.
    auto nobody = persons::save_person_rules(store(), 9999, PersonRule{true, 2, {}}, kNow);
    ASSERT_FALSE(nobody.ok());
    EXPECT_EQ(nobody.error().kind(), CoreError::Kind::Storage);
}

TEST_F(VipLetters, ANudgeKeepsOneRowWithTheLatestAsk) {
    // A row with a time and two reminders already on it. Saving the ask must fill in the text and
    // leave both in place, so an implementation that replaces the whole row would fail here. For
    // letter 8 there is no row yet: the first save creates it, the second overwrites its text.
    exec("INSERT INTO vip_nudges (message_id, new_at, reminds) VALUES (7, 100, 2)");
    ASSERT_TRUE(persons::save_vip_nudge(store(), 7, "Ждёт отчёт").ok());
    ASSERT_TRUE(persons::save_vip_nudge(store(), 8, "Первый").ok());
    ASSERT_TRUE(persons::save_vip_nudge(store(), 8, "Второй").ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM vip_nudges WHERE message_id = 7 AND new_at = 100 AND reminds = 2 AND ask = "
                    "'Ждёт отчёт'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vip_nudges WHERE message_id = 8 AND ask = 'Второй'"), 1);
}

// The loop's marks and the user's stop on one letter, in the order they may meet.
TEST_F(VipLetters, NudgeMarksAndStopsMoveTheRowThroughItsStates) {
    using persons::VipNudge;
    auto state = [&](std::int64_t letter) {
        auto read = persons::vip_nudge_state(store(), letter);
        EXPECT_TRUE(read.ok());
        return read.ok() ? *read : VipNudge{};
    };
    // A letter without a row reads as an empty state, not as an error.
    EXPECT_EQ(state(1), (VipNudge{std::nullopt, std::nullopt, 0}));

    // The flag chooses the mark: false records a reminder, setting the second time and raising the
    // count; true records the notice of a new letter and sets the first time. The marks at 500,
    // 600, 650 and 700 therefore end as 650, 700 and a count of 2, since a repeated notice just
    // moves its time.
    ASSERT_TRUE(persons::vip_nudge_mark(store(), 1, false, 500).ok());
    EXPECT_EQ(state(1), (VipNudge{std::nullopt, 500, 1}));
    ASSERT_TRUE(persons::vip_nudge_mark(store(), 1, true, 600).ok());
    ASSERT_TRUE(persons::vip_nudge_mark(store(), 1, true, 650).ok());
    ASSERT_TRUE(persons::vip_nudge_mark(store(), 1, false, 700).ok());
    EXPECT_EQ(state(1), (VipNudge{650, 700, 2}));

    ASSERT_TRUE(persons::save_vip_nudge(store(), 1, "согласовать смету").ok());
    // The stop replaces the count with kNudgeStopped but leaves the times already set and the
    // saved ask.
    ASSERT_TRUE(persons::vip_nudge_stop(store(), 1, 900).ok());
    EXPECT_EQ(state(1), (VipNudge{650, 700, persons::kNudgeStopped}));
    EXPECT_EQ(persons::vip_nudge_ask(store(), 1).value(), "согласовать смету");

    // Stopped before the loop saw it: the row counts as already handled.
    ASSERT_TRUE(persons::vip_nudge_stop(store(), 2, 900).ok());
    EXPECT_EQ(state(2), (VipNudge{900, 900, persons::kNudgeStopped}));
    // With one of the two times cleared, a second stop fills only the gap: 950 goes into new_at,
    // and the other time keeps its 900.
    exec("UPDATE vip_nudges SET new_at = NULL WHERE message_id = 2");
    ASSERT_TRUE(persons::vip_nudge_stop(store(), 2, 950).ok());
    EXPECT_EQ(state(2), (VipNudge{950, 900, persons::kNudgeStopped}));

    // With the table renamed, reading and marking must both fail; in particular the read must not
    // pass for the empty state of an unknown letter. This comes last because nothing after it
    // could use the table.
    exec("ALTER TABLE vip_nudges RENAME TO vip_nudges_away");
    EXPECT_FALSE(persons::vip_nudge_state(store(), 1).ok());
    EXPECT_FALSE(persons::vip_nudge_mark(store(), 1, true, 1000).ok());
}

TEST(PersonRuleText, SplittingAndTheJsonForm) {
    EXPECT_EQ(persons::split_commas(" tg , ,chat,"), (std::vector<std::string>{"tg", "chat"}));
    EXPECT_TRUE(persons::split_commas(" , ").empty());
    // The split is consumed one piece at a time and skips the empty piece between the two
    // separators. Once it is used up, each further call gives nullopt again.
    persons::TextSplit split("a;;b ", ';');
    EXPECT_EQ(persons::split_next_owned(split), "a");
    EXPECT_EQ(persons::split_next_owned(split), "b");
    EXPECT_EQ(persons::split_next_owned(split), std::nullopt);
    EXPECT_EQ(persons::split_next_owned(split), std::nullopt);

    // The negative hours survive the round trip through JSON: the limits belong to
    // save_person_rules, not to the text form.
    const PersonRule rule{true, -5, {"tg", "chat"}};
    EXPECT_EQ(json::to_json_text(rule), R"({"notifyNew":true,"replyHours":-5,"channels":["tg","chat"]})");
    const std::string text = json::to_json_text(rule);
    auto back = json::read_record<PersonRule>(std::string_view(text));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, rule);
    auto missing = json::read_record<PersonRule>(std::string_view(R"({"notifyNew":true,"channels":[]})"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().text().find("missing field `replyHours`"), std::string::npos);
    // A fraction is refused for the whole-number field and not rounded.
    EXPECT_FALSE(json::read_record<PersonRule>(std::string_view(R"({"notifyNew":true,"replyHours":1.5,"channels":[]})")).ok());
    // The comparison is exact, so a different case counts as absent; callers have to lower
    // addresses beforehand if case should not matter.
    EXPECT_TRUE(persons::str_not_in(std::vector<std::string>{"me@corp.ru"}, "Me@corp.ru"));
    EXPECT_FALSE(persons::str_not_in(std::vector<std::string>{"me@corp.ru"}, "me@corp.ru"));
}

}  // namespace
