// The check of a thread's latest letters for a request that waits for the
// user's reply: where the walk stops, the note each letter gets and why, and
// the reply proposal a personal request becomes (title, quote, due evening).
#include "core/proposals/reply_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/writer/writer_identity.hpp"

namespace vrk::test {
namespace {

using proposals::ProposalSaveOutcome;
using proposals::reply_request_walk;

// The date the test letters carry, and the default current time of the walk.
constexpr std::int64_t kLetterDate = 1'790'845'200;  // Thursday 01.10.2026 09:00 UTC
constexpr std::int64_t kDay = 86'400;

// The notes as the analysis writes them, a proposal counted as stored.
std::vector<std::string> notes(const std::vector<mail::MessageDetail>& thread, std::int64_t now = kLetterDate) {
    // Steps come newest letter first. One with a proposal has no final note until the outcome of
    // saving is known, so the note is built here from a default outcome, which means stored; other
    // steps already carry their note.
    std::vector<std::string> out;
    for (const auto& step : reply_request_walk(thread, petrov(), now))
        out.push_back(step.proposal ? proposals::reply_outcome_note(step, {}) : step.note);
    return out;
}

// A letter from the user to Ivan. The walk ends at such a letter, so its place in a thread decides
// how far back the reading goes.
mail::MessageDetail mine(std::int64_t id, std::string body = "Иван, пришлю договор завтра.") {
    return letter({.id = id, .from_name = "Александр Петров", .from_addr = "A.Petrov@firma.ru",
                   .to = "ivan@client.ru", .body = std::move(body)});
}

// Threads are written oldest first, while notes come newest first: with the user's letter 1 and
// Ivan's letter 2, the first note is about letter 2 and the second says why the walk stopped at
// letter 1.
TEST(ReplyRequests, EachLetterGetsItsReason) {
    // The expected notes are compared whole, so a change in their wording has to be made here too.
    struct Case {
        const char* name;
        std::vector<mail::MessageDetail> thread;
        std::vector<std::string> expected;
    };
    // Most cases change one thing in a plain request from Ivan, and near pairs show what decides:
    // a calendar notice is skipped unless it speaks of payment, and a letter to several people
    // counts only if it names the user. In the last case the two texts share 62 letters after the
    // greeting, up to the word "это", and differ only after that, so a match on the first 60 still
    // takes the request for a quotation.
    const Case cases[] = {
        {"the latest letter is the user's own", {letter({.id = 1}), mine(2)},
         {"последнее письмо — ваше: просьб к вам после него нет"}},
        {"a request after the user's letter, then the user's letter", {mine(1), letter({.id = 2})},
         {"письмо от Иван: добавлено «вас просят» — «Пришлите договор.»", "дальше — ваш ответ, раньше не смотрим"}},
        {"a robot", {letter({.from_name = "Сервис", .from_addr = "noreply@bank.ru"})},
         {"письмо от Сервис: уведомление сервиса — пропускаем"}},
        {"a calendar notice", {letter({.body = "Иван изменил информацию о встрече. Пришлите повестку."})},
         {"письмо от Иван: уведомление сервиса — пропускаем"}},
        {"a calendar notice about a payment is read on",
         {letter({.body = "Изменил информацию о встрече: к оплате 500 ₽. Пришлите счёт."})},
         {"письмо от Иван: добавлено «вас просят» — «Пришлите счёт.»"}},
        {"a greeting to somebody else", {letter({.body = "Мария, добрый день! Пришлите договор."})},
         {"письмо от Иван: письмо обращено к «Мария», не к вам"}},
        {"one of several recipients, not named",
         {letter({.to = "a.petrov@firma.ru, olga@firma.ru", .body = "Коллеги, пришлите договор."})},
         {"письмо от Иван: не обращено к вам лично (нет вашего имени в начале, вы не единственный адресат)"}},
        {"named among several recipients",
         {letter({.to = "a.petrov@firma.ru, olga@firma.ru", .body = "Александр, пришлите договор."})},
         {"письмо от Иван: добавлено «вас просят» — «Александр, пришлите договор.»"}},
        {"nothing asked", {letter({.body = "Спасибо, договор получили."})},
         {"письмо от Иван: обращено к вам, но просьбы или вопроса нет"}},
        {"a question", {letter({.body = "Вы успеваете подписать договор?"})},
         {"письмо от Иван: добавлено «вас просят» — «Вы успеваете подписать договор?»"}},
        {"a link", {letter({.body = "Посмотрите https://docs.ru/a отчёт."})},
         {"письмо от Иван: «Посмотрите https://docs.ru/a отчёт.» — ссылка, а не просьба"}},
        {"a request to a colleague further down",
         {letter({.body = "Добрый день, Александр! Отчёт готов. Никита, пришлите смету."})},
         {"письмо от Иван: «Никита, пришлите смету.» — обращено к «Никита», не к вам"}},
        // Only the first 60 letters and digits of the request need to match.
        {"the user's own words quoted back",
         {mine(1, "Иван, пришлите подписанный договор до конца недели и акт сверки за сентябрь — это срочно."),
          letter({.id = 2, .body = "Пришлите подписанный договор до конца недели и акт сверки за сентябрь — это про "
                                   "какой?"})},
         {"письмо от Иван: «Пришлите подписанный договор до конца недели и акт сверки за сентябрь — это про какой?» — "
          "это цитата вашего письма, пропускаем",
          "дальше — ваш ответ, раньше не смотрим"}},
    };
    // The case's name is printed on a mismatch, as the notes alone would not tell which thread
    // failed.
    for (const auto& c : cases) EXPECT_EQ(notes(c.thread), c.expected) << c.name;
}

// Five letters follow the user's own, but the notes cover only 6, 5, 4 and 3. Letter 2 is not read
// and the user's letter is not reached, so there is no closing note about it either.
TEST(ReplyRequests, AtMostFourLettersFromOthers) {
    std::vector<mail::MessageDetail> thread{mine(1)};
    // The number in the sender's name shows in the note which letter it belongs to.
    for (std::int64_t id = 2; id <= 6; ++id)
        thread.push_back(letter({.id = id, .from_name = "Гость" + std::to_string(id), .body = "Спасибо."}));
    const auto written = notes(thread);
    // Stops the test on a wrong count, since the first and last elements are read next.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written.front(), "письмо от Гость6: обращено к вам, но просьбы или вопроса нет");
    EXPECT_EQ(written.back(), "письмо от Гость3: обращено к вам, но просьбы или вопроса нет");
}

TEST(ReplyRequests, ReplyProposalTitleAndDue) {
    // Walks a thread of one letter and hands back its only step by value, as the list of steps
    // ends with the call. The checks are EXPECT because ASSERT cannot be used in a lambda that
    // returns a value.
    const auto first = [](const mail::MessageDetail& one, std::int64_t now) {
        const std::vector<mail::MessageDetail> thread{one};
        auto steps = reply_request_walk(thread, petrov(), now);
        EXPECT_EQ(steps.size(), 1u);
        EXPECT_TRUE(steps[0].proposal.has_value()) << steps[0].note;
        return steps[0];
    };

    // The input is untidy on purpose: a leading space and two reply prefixes in the subject, a
    // full name, and a closing "пожалуйста".
    const auto ivan = first(letter({.id = 7, .from_name = "Иван Сидоров", .subject = " Re: Fw: Отчёт",
                                    .body = "Пришлите отчёт до пятницы, пожалуйста"}),
                            kLetterDate);
    // The title is built from the first name, the request without its polite ending, and the
    // subject without prefixes. The quote and the sender keep their full text. With no day found,
    // the start falls back to the letter's date and the proposal is marked undated.
    const proposals::LetterFind expected{.message_id = 7,
                                         .kind = "request",
                                         .title = "Ответить Иван: Пришлите отчёт до пятницы — «Отчёт»",
                                         .quote = "Пришлите отчёт до пятницы, пожалуйста",
                                         .start = kLetterDate,  // "до пятницы" names no day
                                         .has_time = false,
                                         .who = "Иван Сидоров",
                                         .dated = false};
    EXPECT_EQ(*ivan.proposal, expected);
    EXPECT_EQ(proposals::reply_outcome_note(ivan, {}),
              "письмо от Иван: добавлено «вас просят» — «Пришлите отчёт до пятницы, пожалуйста»");
    // The same step gives another note when the saving reports that this letter has already led to
    // such a proposal, so the note depends on the outcome and not on the walk alone.
    EXPECT_EQ(proposals::reply_outcome_note(ivan, {.kind = ProposalSaveOutcome::Kind::Known}),
              "письмо от Иван: просьба «Пришлите отчёт до пятницы, пожалуйста» не добавлена: это письмо уже давало "
              "такое предложение");

    // The day named is due at 18:00 in Moscow, unless that evening is over three days back.
    const std::int64_t friday_evening = kLetterDate + kDay + 6 * 3600;
    // The letter is from Thursday 1 October, 09:00 UTC; one day and six hours later is Friday,
    // 15:00 UTC, which is 18:00 in Moscow. Exactly three days after that evening the date is still
    // accepted.
    const auto dated = first(letter({.body = "Пришлите отчёт 2 октября."}), friday_evening + 3 * kDay);
    EXPECT_TRUE(dated.proposal->dated);
    EXPECT_EQ(dated.proposal->start, friday_evening);
    // One second more and the named day is given up: the start is the letter's date again, as if
    // no day had been named.
    const auto late = first(letter({.body = "Пришлите отчёт 2 октября."}), friday_evening + 3 * kDay + 1);
    EXPECT_FALSE(late.proposal->dated);
    EXPECT_EQ(late.proposal->start, kLetterDate);

    // Here the sender's name is only an address and the subject is empty, so there is nothing to
    // call the sender by and nothing to add after the request.
    const auto bare = first(letter({.id = 9, .from_name = "ivan@client.ru", .subject = "",
                                    .body = "Пришлите, пожалуйста, отчёт."}),
                            kLetterDate);
    // Without a usable name the letter is labelled by its id.
    EXPECT_EQ(bare.label, "письмо [9]");
    // No name and no subject part; taking "пожалуйста" out of the middle leaves one of its commas,
    // and the final full stop is gone.
    EXPECT_EQ(bare.proposal->title, "Ответить: Пришлите, отчёт");
    EXPECT_FALSE(bare.proposal->dated);
}

}  // namespace
}  // namespace vrk::test
