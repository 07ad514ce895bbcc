// Plan items read from a model's answer, and tested against the thread: the
// date the quote says, the due moment in Moscow time, who owes whom, and the
// reasons not to offer an item.
#include <gtest/gtest.h>

#include "core/writer/plan_annotation.hpp"
#include "core/writer/plan_items.hpp"
#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

using Items = std::vector<PlanItem>;
using Notes = std::vector<std::string>;

// Builds an item by position; everything after the title may be left out. A missing date is the
// empty string, while the other missing fields are nullopt, so a case that expects no time must
// pass {} and not "".
PlanItem item(std::string kind, std::string title, std::string date = {}, std::optional<std::string> time = {},
              std::optional<std::string> with = {}, std::optional<std::string> quote = {},
              std::optional<std::uint64_t> letter = {}) {
    // The values follow the field order of PlanItem. Time, counterpart and quote share one type,
    // so two of them swapped would still compile and only shift the meaning of the cases.
    return {std::move(kind), std::move(title), std::move(date), std::move(time), std::move(with), std::move(quote), letter};
}

// Whole vectors are compared, so a case fixes which entries survive, their order and every field.
// An answer without a usable list gives the same empty vector as the model's own "[]".
TEST(CollectPlanItems, FindsTheListAndMendsTheUsualSlips) {
    // The last answer holds twelve entries and yields seven items. The kind is trimmed and
    // lower-cased, and the letters "2" and " +2 " become 2, while -1, 1.5, "два" and "-2" cost the
    // item only its number. A time of "", " " or "null" counts as none, but "NULL" stays as text.
    // The unknown kind "call", a missing title, a numeric date, 7 and "x" drop the entry. Of two
    // title keys the last one wins.
    const std::pair<std::string, Items> cases[] = {
        {"Вот план:\n```json\n[{\"kind\": \"meeting\", \"title\": \"Созвон\", \"date\": \"2026-10-15\", \"time\": "
         "\"10:00\", \"with\": \"Иван\", \"quote\": \"созвон 15 октября\", \"letter\": 1}]\n```",
         {item("meeting", "Созвон", "2026-10-15", "10:00", "Иван", "созвон 15 октября", 1)}},
        {"[]", {}},
        {"ничего нет", {}},
        // The reference number makes the array span run from its "[" and fail;
        // the span of braces then holds two objects, which is no JSON value.
        {"См. [1]. Ответ: [{\"kind\": \"deadline\", \"title\": \"a\"}, {\"kind\": \"deadline\", \"title\": \"b\"}]", {}},
        {"См. [1]. Ответ: {\"kind\": \"deadline\", \"title\": \"a\"}", {}},
        {"[] {\"b\": [{\"kind\": \"request\", \"title\": \"B\"}], \"a\": [{\"kind\": \"request\", \"title\": \"A\"}], "
         "\"0\": 5}",
         {item("request", "A")}},
        {"{\"items\": [[\"deadline\", \"Отчёт\", \"2026-10-15\"], [\"deadline\"], [\"Deadline\", \"x\"], "
         "[\"deadline\", \"x\", null, null, null, null, null, null]]}",
         {item("deadline", "Отчёт", "2026-10-15")}},
        {"[{\"kind\": \" Promise_Mine\", \"title\": \"t\", \"letter\": \"2\", \"time\": \"\"},"
         " {\"kind\": \"request\", \"title\": \"t\", \"letter\": \" +2 \", \"time\": \" \"},"
         " {\"kind\": \"request\", \"title\": \"t\", \"letter\": -1, \"time\": \"null\"},"
         " {\"kind\": \"request\", \"title\": \"t\", \"letter\": 1.5, \"time\": \"NULL\"},"
         " {\"kind\": \"request\", \"title\": \"t\", \"letter\": \"два\", \"date\": null},"
         " {\"kind\": \"request\", \"title\": \"t\", \"letter\": \"-2\"},"
         " {\"kind\": \"call\", \"title\": \"t\"},"
         " {\"kind\": \"request\", \"date\": \"2026-10-15\"},"
         " {\"kind\": \"request\", \"title\": \"t\", \"date\": 20261015},"
         " {\"kind\": \"request\", \"title\": \"first\", \"title\": \"last\", \"letter\": null}, 7, \"x\"]",
         {item("promise_mine", "t", "", {}, {}, {}, 2), item("request", "t", "", {}, {}, {}, 2), item("request", "t"),
          item("request", "t", "", "NULL"), item("request", "t"), item("request", "t"), item("request", "last")}},
    };
    // With lists under both "b" and "a" the result is A, so the choice does not follow the order
    // in the text. Entries written as arrays are read by position: three values are enough, one is
    // too few, and eight are more than the seven fields.
    for (const auto& [answer, expected] : cases) EXPECT_EQ(collect_plan_items(answer), expected) << answer;
}

// Request words match as whole words: "запросил" and the noun "просьбы" do not count, while case
// and surrounding punctuation are ignored, as "…ЖДЁМ!" shows.
TEST(PlanWords, RequestWordsAndOurPromises) {
    EXPECT_FALSE(has_request_word("запросил"));
    EXPECT_FALSE(has_request_word("просьбы"));
    EXPECT_TRUE(has_request_word("Прошу, пришлите"));
    EXPECT_TRUE(has_request_word("…ЖДЁМ!"));
    // A promise needs more than a "we" ending or a pronoun: "Думаем" and "Я прошу" are refused,
    // and so is "я" followed by no verb. The bare word "Я" still counts. The verb has to stand
    // near the start: third in "Завтра я отправлю" passes, fifth does not.
    const std::pair<std::string_view, bool> promises[] = {
        {"Сделаем до пятницы", true},         {"Завтра я отправлю", true},
        {"Я", true},                          {"Отправим акт", true},
        {"Думаем над этим", false},           {"Прошу прислать счёт", false},
        {"Я прошу прислать счёт", false},     {"Завтра я на месте", false},
        {"Это всё мы потом обсудим", false},  // the verb stands fifth
        {"", false},
    };
    for (const auto& [text, expected] : promises) EXPECT_EQ(looks_like_our_promise(text), expected) << text;
}

constexpr std::int64_t kOct1 = 1'790'845'200;  // 01.10.2026 09:00 UTC
// Exactly one day after kOct1, and 12:00 in Moscow. The times in the cases are Moscow times, so
// "11:30" on 2026-10-02 is 30 minutes ago and "10:59" is 61 minutes ago.
constexpr std::int64_t kNow = 1'790'931'600;   // 02.10.2026 09:00 UTC

// Items number letters from 1, so letters[0] is letter 1 in the cases. Each element stands for one
// situation: 1 is written to the user, 2 is his own, 3 is automatic, 4 has him in copy only, 5
// comes from his own side to outsiders, and 6 greets somebody else.
std::vector<LetterContext> thread() {
    std::vector<LetterContext> letters(6);
    for (auto& l : letters) l.date = kOct1;
    letters[0].to_me = true;
    // This replaces the whole element, including the date set by the loop, so the date is given
    // again. It is an hour later than the others, which shows whether a due moment was taken from
    // this letter. The quotes in the own-letter cases must occur in this body.
    letters[1] = {.to_names = "Иван Сидоров",
                  .body = "Я пришлю подписанный договор утром. Прошу прислать подписанный счёт.",
                  .date = kOct1 + 3600,
                  .mine = true};
    letters[2].to_me = letters[2].automatic = true;
    letters[4].same_side = true;
    letters[4].outside_to = "ООО Клиент";
    // The user is a direct recipient here, so only the greeting to another person can turn the
    // request away from him.
    letters[5].to_me = letters[5].addressed_to_others = true;
    letters[5].addressees = "Никита";
    return letters;
}

TEST(AnnotatePlanItems, DatesGraceOwnersAndReasons) {
    // The trailing fields have defaults, so a case for a dated item without a time can stop at the
    // due moment. The counterpart is a plain string: an item without one is expected to give "".
    struct Case {
        std::string_view name;
        PlanItem item;
        std::string kind;
        std::string with;
        Notes notes;
        // Empty means the item is offered; otherwise this is the exact reason shown for leaving it
        // out.
        std::optional<std::string> skip;
        // UTC seconds. An undated meeting has nothing to stand on and is expected to give 0
        // together with the reason "нет даты".
        std::int64_t due;
        bool timed = false;
        // False when the due moment was borrowed from a letter, or from now if there are no
        // letters, instead of coming from the item.
        bool own_due = true;
        std::int64_t now = kNow;
        bool no_letters = false;
    };
    // The day is named without a year, and the cases expect it to resolve to 2026.
    const std::string q15 = "до 15 октября";
    // Without a time a deadline falls at 18:00 Moscow: 1'792'076'400 is 15.10.2026 15:00 UTC. A
    // meeting falls at 10:00, which is 1'792'047'600 or 07:00 UTC. "01:30" on the 15th becomes
    // 22:30 UTC on the 14th. Past meetings get a short grace, 30 minutes but not 61, and a past
    // deadline is refused unless it is a bill. A quote from the user's own letter changes the
    // owner even when the item names letter 1, yet the due moment still comes from letter 1.
    const Case cases[] = {
        {"model date stands", item("deadline", "Отчёт", "2026-10-15", {}, {}, q15, 1), "deadline", "", {}, {}, 1'792'076'400},
        {"quote date wins", item("deadline", "Отчёт", "2026-10-14", {}, {}, q15, 1), "deadline", "",
         {"дата взята из цитаты: 15.10.2026 (модель указала 14.10.2026)"}, {}, 1'792'076'400},
        {"unparsed model date shown verbatim", item("deadline", "Отчёт", "скоро", {}, {}, q15, 1), "deadline", "",
         {"дата взята из цитаты: 15.10.2026 (модель указала скоро)"}, {}, 1'792'076'400},
        {"empty model date", item("deadline", "Отчёт", "", {}, {}, q15, 1), "deadline", "",
         {"дата взята из цитаты: 15.10.2026 (модель указала )"}, {}, 1'792'076'400},
        {"meeting at ten Moscow time", item("meeting", "Встреча", "2026-10-15"), "meeting", "", {}, {}, 1'792'047'600},
        {"time before three is the previous UTC day", item("meeting", "Созвон", "2026-10-15", "01:30"), "meeting", "", {},
         {}, 1'792'017'000, true},
        {"meeting half an hour ago", item("meeting", "Созвон", "2026-10-02", "11:30"), "meeting", "", {}, {},
         1'790'929'800, true},
        {"meeting 61 minutes ago", item("meeting", "Созвон", "2026-10-02", "10:59"), "meeting", "", {}, "дата уже прошла",
         1'790'927'940, true},
        {"request two days ago", item("request", "Отчёт", "2026-09-30", "12:00", {}, {}, 1), "request", "", {}, {},
         1'790'758'800, true},
        {"deadline two days ago", item("deadline", "Отчёт", "2026-09-30", "12:00"), "deadline", "", {},
         "дата уже прошла", 1'790'758'800, true},
        {"bill two days ago", item("deadline", "Оплатить хостинг", "2026-09-30", "12:00", {}, "к оплате 500 руб"),
         "deadline", "", {}, {}, 1'790'758'800, true},
        {"bad time is no time", item("meeting", "Созвон", "2026-10-15", "25:00"), "meeting", "", {}, {}, 1'792'047'600},
        {"undated request takes its letter's date", item("request", "Отчёт", "", "10:00", {}, "Пришлите отчёт", 1),
         "request", "", {}, {}, kOct1, false, false},
        {"undated meeting", item("meeting", "Встреча", "", "10:00"), "meeting", "", {}, "нет даты", 0, true, true},
        {"undated promise of theirs", item("promise_theirs", "Акт", "", {}, "Иван", "Пришлю акт", 99), "promise_theirs",
         "Иван", {}, {}, kOct1, false, false},
        {"letter out of range, no letters", item("request", "Отчёт", "", {}, {}, "Пришлите отчёт", 1), "request", "", {}, {},
         kNow, false, false, kNow, true},
        {"own promise found by the quote", item("request", "Договор", "", {}, "Иван", "Я пришлю подписанный договор утром", 1),
         "promise_mine", "", {"в вашем письме — «мы сделаем»: это ваше обещание"}, {}, kOct1, false, false},
        {"short quote: only the number places it", item("request", "Договор", "", {}, {}, "Я пришлю", 2), "promise_mine",
         "", {"в вашем письме — «мы сделаем»: это ваше обещание"}, {}, kOct1 + 3600, false, false},
        {"short quote in another's letter", item("request", "Договор", "", {}, {}, "Я пришлю", 1), "request", "", {}, {},
         kOct1, false, false},
        {"own request: I wait for them", item("request", "Счёт", "", {}, "", "Прошу прислать подписанный счёт", 1),
         "promise_theirs", "Иван Сидоров", {"просьба в вашем письме — это вы просите других: «жду от»"}, {}, kOct1, false,
         false},
        {"own request naming me", item("request", "Счёт", "", {}, "Петров", "Прошу прислать подписанный счёт"),
         "promise_theirs", "Иван Сидоров", {"просьба в вашем письме — это вы просите других: «жду от»"}, {},
         kOct1, false, false},
        {"own request keeps its counterpart", item("request", "Счёт", "", {}, "Ольга", "Прошу прислать подписанный счёт"),
         "promise_theirs", "Ольга", {"просьба в вашем письме — это вы просите других: «жду от»"}, {}, kOct1, false,
         false},
        {"no-reply sender", item("request", "Адрес", "", {}, {}, "Подтвердите адрес", 3), "request", "", {},
         "автоматическое письмо сервиса — не просьба человека", kOct1, false, false},
        {"a link wins over no-reply", item("request", "Адрес", "", {}, {}, " https://x.ru/confirm", 3), "request", "", {},
         "ссылка из письма, а не просьба", kOct1, false, false},
        {"markdown link", item("request", "Адрес", "", {}, {}, "Нажмите [сюда](https://x.ru)", 1), "request", "", {},
         "ссылка из письма, а не просьба", kOct1, false, false},
        {"in copy only", item("request", "Отчёт", "", {}, {}, "Пришлите отчёт", 4), "request", "", {},
         "просьба не к вам — вы в копии", kOct1, false, false},
        {"in copy but named", item("request", "Отчёт", "", {}, {}, "Петров, пришлите отчёт", 4), "request", "", {}, {},
         kOct1, false, false},
        {"addressed to somebody by name", item("request", "Отчёт", "", {}, {}, "Никита, пришлите отчёт", 1), "request", "",
         {}, "просьба обращена к «Никита», не к вам", kOct1, false, false},
        {"greeting to somebody else", item("request", "Отчёт", "", {}, {}, "Пришлите отчёт", 6), "request", "", {},
         "просьба обращена к «Никита», не к вам", kOct1, false, false},
        {"our side asks outsiders", item("request", "Акт", "", {}, {}, "Просим направить акт", 5), "promise_theirs",
         "ООО Клиент", {"просит ваша сторона — вы ждёте от адресатов"}, {}, kOct1, false, false},
        {"their promise is a request to me", item("promise_theirs", "Счёт", "", {}, "", "пришлите, пожалуйста, счёт", 1),
         "request", "", {"в цитате просьба к вам — «вас просят»"}, {}, kOct1, false, false},
        {"their promise names me", item("promise_theirs", "Счёт", "", {}, "Петров", "пришлите, пожалуйста, счёт", 1),
         "promise_mine", "Петров", {"«Петров» — это вы: «вы обещали»"}, {}, kOct1, false, false},
        {"my organisation promised", item("promise_theirs", "Акт", "", {}, "ООО Ромашка", "Акт будет готов", 1),
         "promise_mine", "ООО Ромашка", {"«ООО Ромашка» — это вы: «вы обещали»"}, {}, kOct1, false, false},
        {"deadline of somebody else", item("deadline", "Отчёт", "2026-10-15", {}, "Иван Сидоров"), "promise_theirs",
         "Иван Сидоров", {"ответственный — Иван Сидоров, не вы: «жду от»"}, {}, 1'792'076'400},
        {"deadline of nobody named", item("deadline", "Отчёт", "2026-10-15", {}, " "), "deadline", " ", {}, {},
         1'792'076'400},
        {"checklist line without me", item("request", "Бюджет", "", {}, {}, "☐ Согласовать бюджет", 1), "promise_theirs", "",
         {"пункт чек-листа без вас — ответственный другой: «жду от»"}, {}, kOct1, false, false},
        {"checklist line with its owner", item("deadline", "Бюджет", "2026-11-10", {}, "Орехов И.", "- [ ] Согласовать бюджет"),
         "promise_theirs", "Орехов И.", {"пункт чек-листа без вас — ответственный Орехов И.: «жду от»"}, {},
         1'794'322'800},
        {"my own checklist promise stays", item("promise_mine", "Бюджет", "", {}, {}, "☐ Согласовать бюджет", 1),
         "promise_mine", "", {}, {}, kOct1, false, false},
    };
    const std::vector<LetterContext> letters = thread();
    for (const auto& c : cases) {
        // The span does not own the letters, so the vector has to outlive the loop. The empty span
        // drives the case where neither a date nor a letter exists and the due moment falls back
        // to now.
        const std::span<const LetterContext> given = c.no_letters ? std::span<const LetterContext>() : letters;
        // One item per call, so no case can influence the notes or the owner of another.
        const auto lines = annotate_plan_items({c.item}, given, test::petrov(), c.now);
        // A refused item must still come back as a line with its reason, not vanish. The check has
        // to stop the test, because front() on an empty vector is undefined.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const PlanLine& line = lines.front();
        EXPECT_EQ(line.kind, c.kind) << c.name;
        EXPECT_EQ(line.with, c.with) << c.name;
        EXPECT_EQ(line.notes, c.notes) << c.name;
        EXPECT_EQ(line.skip_reason, c.skip) << c.name;
        EXPECT_EQ(line.due, c.due) << c.name;
        EXPECT_EQ(line.timed, c.timed) << c.name;
        EXPECT_EQ(line.own_due, c.own_due) << c.name;
        // Kind and counterpart may be rewritten above, but title and letter number pass through
        // untouched, even a number outside the thread such as 99.
        EXPECT_EQ(line.title, c.item.title) << c.name;
        EXPECT_EQ(line.letter, c.item.letter) << c.name;
    }
}

}  // namespace
}  // namespace vrk::writer
