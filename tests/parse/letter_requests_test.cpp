/*
 * Checks how Russian letter text is searched for requests, promises, questions and dates. The
 * upper tests call functions that judge a whole letter, with a fixed present moment wherever dates
 * matter. The DatePhrase tests cover the layer of splitting sentences and turning a phrase into a
 * calendar day counted from a base day, and the last test tries the patterns one by one. Days are
 * counted at UTC+3 throughout, so expected dates depend on that offset and not on the machine's
 * zone.
 */
#include "core/proposals/letter_requests.hpp"

#include <gtest/gtest.h>

#include "core/proposals/date_phrase.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {
namespace {

using namespace std::chrono;

// 10 June 2026, 12:00 at UTC+3 (a Wednesday).
constexpr std::int64_t kNow = 1'781'082'000;
// Seconds in a day, the unit of the letter dates and of kNow.
constexpr std::int64_t kDay = 86'400;

CalendarDate ymd(int y, unsigned m, unsigned d) { return CalendarDate{year{y}, month{m}, day{d}}; }

TEST(LetterRequests, TextNeedsAction) {
    struct Case {
        const char* text;
        bool expected;
    };
    // A quoted request doesn't count, while the same words without the > do. The date cases depend
    // on kNow: 12 June lies two days ahead, 12 May is past. "Ок?" shows that a question mark alone
    // is not enough.
    const Case cases[] = {
        {"Просим прислать договор.", true},
        {"Вы сможете подключиться к обсуждению?", true},
        {"Созвон в 15:30.", true},
        {"Встреча переносится на следующей неделе.", true},
        {"Ваш тариф будет отключён завтра", true},
        {"Отчёт подготовлю к пятнице, 12 июня.", true},
        {"Спасибо, получили.", false},
        {"Ок?", false},
        {"Добрый день.\n> Прошу прислать отчёт\nСпасибо, всё получили.", false},
        {"Добрый день.\nПрошу прислать отчёт", true},
        {"Договор подписан 12 мая, всё хорошо.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_needs_action(c.text, kNow), c.expected) << c.text;
}

// Words such as «завтра» are resolved from the day of the letter, and the result is then compared
// with now. In the first case the letter is from 5 June, so its tomorrow is 6 June, already past
// on 10 June. A commitment falling on today still counts.
TEST(LetterRequests, UpcomingCommitmentIsReadFromTheLettersDay) {
    struct Case {
        const char* text;
        std::int64_t letter_date;
        bool expected;
    };
    // The last date is too large to be a calendar day and is read as the first day of 1970, so «20
    // июня» falls in that year and is long past.
    const Case cases[] = {
        {"Пришлю договор завтра.", kNow - 5 * kDay, false},
        {"Пришлю договор завтра.", kNow - kDay, true},    // tomorrow of yesterday is today
        {"Встреча в пятницу.", kNow - kDay, true},         // Friday 12 June
        {"Встреча 1 июня, всё в силе.", kNow, false},      // already past
        {"Погода 20 июня будет хорошей.", kNow, false},    // no action word
        {"> Встреча 20 июня.", kNow, false},
        {"Встреча 20 июня.", std::numeric_limits<std::int64_t>::max(), false},  // read from 1 January 1970
    };
    for (const auto& c : cases)
        EXPECT_EQ(mentions_upcoming_commitment(c.text, c.letter_date, kNow), c.expected) << c.text;
}

TEST(LetterRequests, PromisesAndQuestions) {
    // The expected list leaves out the plural «Пришлём», the piece marked with > and whatever
    // follows the third promise. The > stands in the middle of a line here, so the mark has to be
    // recognised at the start of a sentence too.
    EXPECT_EQ(promise_sentences("Пришлю акт сегодня. Позвоню вечером. Пришлём позже, как договорились. "
                                "> Сделаю всё сам. Проверю расчёт. Напишу итог. Отвечу завтра."),
              (std::vector<std::string>{"Пришлю акт сегодня.", "Позвоню вечером.", "Проверю расчёт."}));
    EXPECT_EQ(first_question("Добрый день! Когда вы сможете прислать акт? Спасибо."),
              "Когда вы сможете прислать акт?");
    // «Да?» is too short to be a question worth showing, as the next check confirms by finding
    // nothing at all.
    EXPECT_EQ(first_question("Ну как, получилось всё? Да?\n> А вы точно прочитали письмо?"), "Ну как, получилось всё?");
    EXPECT_EQ(first_question("Добрый день. Да?"), std::nullopt);
    // 301 characters are cut to 160. Counting bytes with size() works here because the text is
    // plain ASCII.
    EXPECT_EQ(first_question(std::string(300, 'a') + "?")->size(), 160u);
}

TEST(LetterRequests, FirstRequestSentence) {
    // The quoted request comes first but is skipped, and the spaces around the found sentence are
    // removed.
    EXPECT_EQ(first_request_sentence("Добрый день.\n> Пришлите старый акт.\n  Пришлите, пожалуйста, счёт до пятницы.  "),
              "Пришлите, пожалуйста, счёт до пятницы.");
    EXPECT_EQ(first_request_sentence("Спасибо, всё получили. Как дела?"), std::nullopt);
    // The limit is in characters, not bytes: «Прошу » has 6 characters but 11 bytes in UTF-8, so
    // size() would give a larger number than 160.
    EXPECT_EQ(text::char_count(*first_request_sentence("Прошу " + std::string(300, 'x'))), 160u);
}

// A request wins over an earlier question; quoted lines and short pieces never count.
TEST(LetterRequests, RequestSentenceForANotice) {
    // Runs of spaces and tabs inside the sentence shrink to one space. In the last case 306
    // characters are cut to 200 including the ellipsis: 6 for «Прошу », 193 letters and the mark
    // itself. first_request_sentence, by contrast, stops at 160.
    const struct {
        std::string text;
        std::optional<std::string> found;
    } cases[] = {
        {"Как дела у команды?\nПришлите,   пожалуйста,\tсчёт.  Спасибо.", "Пришлите, пожалуйста, счёт."},
        {"> Пришлите старый акт.\nДобрый день. Когда будет готов отчёт?", "Когда будет готов отчёт?"},
        {"Спасибо, всё получили. Ок?", std::nullopt},
        {"Благодарю за встречу. До связи.", std::nullopt},
        {"", std::nullopt},
        {"Прошу " + std::string(300, 'x'), "Прошу " + std::string(193, 'x') + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(request_sentence(c.text), c.found) << c.text;
}

// The cues of a letter in the report: money first, then per sentence its
// request words and one date cue, at most eight in all.
TEST(LetterRequests, DateReferenceNotes) {
    // Counted from 10 June, «завтра» becomes 11.06.2026 and «до 15.06» becomes 15.06.2026. A clock
    // time or a vague period gives a note without a date, and the quoted line gives none.
    EXPECT_EQ(date_reference_notes("Ваш тариф будет отключён завтра. Пришлите акт до 15.06. Созвон в 15:30 по плану.\n"
                                   "> Пришлите всё 20 июня.\nВ конце месяца обсудим итоги.",
                                   kNow),
              (std::vector<std::string>{"деньги: оплата / окончание периода / отключение",
                                        "дата: 11.06.2026 в «Ваш тариф будет отключён завтра.»",
                                        "просьба: «Пришлите»", "дата: 15.06.2026 в «Пришлите акт до 15.06.»",
                                        "время в «Созвон в 15:30 по плану.»",
                                        "размытый срок в «В конце месяца обсудим итоги.»"}));
    // Each line yields a request and a date, so six lines would make twelve notes. The eighth, at
    // index 7, is the date of the fourth line, which is numbered 3.
    std::string many;
    for (int i = 0; i < 6; ++i) many += "Пришлите акт номер " + std::to_string(i) + " до 15.06.\n";
    const auto notes = date_reference_notes(many, kNow);
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_EQ(notes[7], "дата: 15.06.2026 в «Пришлите акт номер 3 до 15.06.»");
    EXPECT_EQ(date_reference_notes("Спасибо, получили.", kNow), std::vector<std::string>{});
    // A long sentence is quoted by its first 60 characters.
    const auto cut = date_reference_notes("Созвон в 15:30 " + std::string(100, 'x'), kNow);
    ASSERT_EQ(cut.size(), 1u);
    // «Созвон в 15:30 » takes 15 of the 60 characters, which leaves 45 for the filler.
    EXPECT_EQ(cut[0], "время в «Созвон в 15:30 " + std::string(45, 'x') + "»");
}

// Pieces as short as «Привет!» and «Спасибо» are dropped, so the result doesn't cover the whole
// text.
TEST(DatePhrase, SplitsSentences) {
    EXPECT_EQ(split_sentences("Привет! Пришлите, пожалуйста, счёт до 15.03. Спасибо"),
              (std::vector<std::string>{"Пришлите, пожалуйста, счёт до 15.03."}));
    // A full stop between digits doesn't end a sentence, but a line break does, even without
    // punctuation.
    EXPECT_EQ(split_sentences("Цена 1.5 млн\nПрошу   подтвердить"),
              (std::vector<std::string>{"Цена 1.5 млн", "Прошу подтвердить"}));
    // A no-break space becomes an ordinary one. The quote mark stays in the sentence, so skipping
    // quoted text is left to the functions that use the pieces.
    EXPECT_EQ(split_sentences("> Прошу прислать\u00a0отчёт"), (std::vector<std::string>{"> Прошу прислать отчёт"}));
}

TEST(DatePhrase, ResolvesFromTheBaseDay) {
    const CalendarDate base = ymd(2026, 6, 10);
    struct Case {
        const char* text;
        std::optional<CalendarDate> expected;
    };
    // A date without a year may lie up to 60 days back before it moves to next year: from 10 June,
    // 11 April is 60 days ago and stays in 2026, while 10 April is 61 and becomes 2027. A month
    // date wins over «завтра», and an impossible numeric date ends the search without trying the
    // words after it. A weekday equal to the base day means a week later, so «в среду» gives 17
    // June. A bare «15.03» needs a preposition or a year.
    const Case cases[] = {
        {"встреча 15 мая", ymd(2026, 5, 15)},
        {"встреча 15 марта", ymd(2027, 3, 15)},
        {"11 апреля", ymd(2026, 4, 11)},
        {"10 апреля", ymd(2027, 4, 10)},
        {"встреча 15 Марта 2025", ymd(2025, 3, 15)},
        {"до 15.03", ymd(2027, 3, 15)},
        {"до 15.03.2025г", ymd(2025, 3, 15)},
        {"с 15.03.25", ymd(2025, 3, 15)},
        {"15.03", std::nullopt},
        {"05.03.99", ymd(2099, 3, 5)},
        {"31.02.2026, а лучше завтра", std::nullopt},
        {"встреча 31 апреля", std::nullopt},
        {"завтра или 20 июня", ymd(2026, 6, 20)},
        {"сегодня", ymd(2026, 6, 10)},
        {"Завтра", ymd(2026, 6, 11)},
        {"послезавтра", ymd(2026, 6, 12)},
        {"в среду", ymd(2026, 6, 17)},
        {"в четверг", ymd(2026, 6, 11)},
        {"в воскресенье", ymd(2026, 6, 14)},
        {"до пятницы", std::nullopt},
        {"встреча ١٥ мая", std::nullopt},  // Arabic-Indic digits name no day
    };
    for (const auto& c : cases) {
        const auto phrase = parse_date_phrase(c.text, base);
        EXPECT_EQ(phrase ? std::optional(phrase->date) : std::nullopt, c.expected) << c.text;
    }
    const auto span = parse_date_phrase("завтра или 20 июня", base);
    ASSERT_TRUE(span);
    // start and end are byte offsets with end exclusive, as substr expects. The Cyrillic words
    // before the phrase take two bytes a letter, so it runs from 20 to 31.
    EXPECT_EQ(std::string("завтра или 20 июня").substr(span->start, span->end - span->start), "20 июня");
}

// The local day begins at 21:00 UTC, so the first two moments, one second apart, fall on different
// days. A moment that can't be turned into a date gives 1 January 1970 and must not overflow when
// the offset is added.
TEST(DatePhrase, DayAtUtcPlusThree) {
    EXPECT_EQ(calendar_day_utc3(1'781'038'799), ymd(2026, 6, 9));   // 9 June, 20:59:59 UTC
    EXPECT_EQ(calendar_day_utc3(1'781'038'800), ymd(2026, 6, 10));  // 9 June, 21:00:00 UTC
    EXPECT_EQ(calendar_day_utc3(-1), ymd(1970, 1, 1));
    EXPECT_EQ(calendar_day_utc3(std::numeric_limits<std::int64_t>::min()), ymd(1970, 1, 1));
}

// In a text with several phrases each one is counted from the same moment, not from the date found
// before it: «в пятницу» after «20 июня» is still 12 June.
TEST(DatePhrase, FromAMomentAndEveryPhraseInTurn) {
    const std::int64_t june_10 = 1'781'038'800;  // 9 June 21:00 UTC, 10 June in Moscow
    EXPECT_EQ(parse_date_phrase_at("завтра", june_10 - 1), ymd(2026, 6, 10));
    EXPECT_EQ(parse_date_phrase_at("завтра", june_10), ymd(2026, 6, 11));
    EXPECT_EQ(parse_date_phrase_at("без даты", june_10), std::nullopt);
    // Each search goes on after the phrase found, so «завтра» before the month
    // date is lost; a phrase ending the text ends the search.
    EXPECT_EQ(due_date_from_phrase("завтра, потом 20 июня и в пятницу", june_10),
              (std::vector<CalendarDate>{ymd(2026, 6, 20), ymd(2026, 6, 12)}));
    // Repeated dates are kept, one for each phrase, in the order of the text.
    EXPECT_EQ(due_date_from_phrase("20 июня, 20 июня", june_10),
              (std::vector<CalendarDate>{ymd(2026, 6, 20), ymd(2026, 6, 20)}));
    EXPECT_TRUE(due_date_from_phrase("ничего", june_10).empty());
}

TEST(LetterPatterns, MatchAsWritten) {
    struct Case {
        const text::Pattern& pattern;
        const char* text;
        bool expected;
    };
    // A colon is enough to mark a time, but a dot needs a preposition, since «14.05» may also be a
    // date. The time pattern minds the case of the preposition, while the request words match in
    // capitals too. «пришлитесь» shows that a request word must end where the match does.
    const Case cases[] = {
        {time_regex(), "в 10:30", true},
        {time_regex(), "с 9.00", true},
        {time_regex(), "14:05", true},
        {time_regex(), "14.05", false},
        {time_regex(), "В 10.30", false},
        {vague_period_regex(), "в конце месяца", true},
        {vague_period_regex(), "в начале марта", true},
        {vague_period_regex(), "через 3 дня", true},
        {vague_period_regex(), "до конца квартала", true},
        {deadline_prefix_regex2(), "оплатить не позднее  ", true},
        {deadline_prefix_regex2(), "назначен звонок", false},
        {request_words_regex(), "ПРИШЛИТЕ счёт", true},
        {request_words_regex(), "пришлитесь", false},
        {relative_day_regex(), "послезавтра", true},
        {meeting_words_regex(), "Совещание", true},
        {billing_notice_regex(), "Недостаточно средств на счёте", true},
        {promise_plural_regex(), "вернёмся к вопросу", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.pattern.test(c.text), c.expected) << c.text;

    // «завтра» is contained in «послезавтра», so the group must hold the longer word; a match on
    // the shorter one would give a date one day too early.
    const auto relative = relative_day_regex().first_match("послезавтра");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->group("послезавтра", 1), "послезавтра");
    // Kept in a variable because group takes the searched text again to cut the words out of it,
    // so both calls must get the same text.
    const std::string weekday_text = "встретимся в среду";
    const auto weekday = weekday_regex().first_match(weekday_text);
    ASSERT_TRUE(weekday);
    EXPECT_EQ(weekday->group(weekday_text, 1), "среду");
    // A stray byte of a broken letter is skipped, never an error.
    EXPECT_TRUE(request_words_regex().test("\xff прошу \xfe"));
}

}  // namespace
}  // namespace vrk::proposals
