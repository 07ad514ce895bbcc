// The pattern texts. Three are assembled from a head, the genitive month names
// and a tail, so the month list is written once.
#include "core/proposals/letter_patterns.hpp"

#include <string>
#include <string_view>

namespace vrk::proposals {
namespace {

// Bare alternatives without brackets: the head given to with_month_names must open the group and
// the tail must close it.
constexpr std::string_view kGenitiveMonthNames =
    "января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря";

std::string with_month_names(std::string_view head, std::string_view tail) {
    std::string source(head);
    source += kGenitiveMonthNames;
    source += tail;
    return source;
}

}  // namespace

// Mostly word stems without word boundaries, so "задолженност" is found with whatever ending
// follows. Callers run it over the whole text rather than per sentence.
const text::Pattern& billing_notice_regex() {
    static const text::Pattern pattern(
        R"re((?i)(оплаченн\w* период|период оплаты|недостаточно\s+(средств|\d)|пополн\w* баланс|пополнени\w* баланса|к оплате|оплатит\w* (счёт|счет|до)|будет (отключ|приостановл|заблокир)|услуг\w* (будет|будут) (отключ|приостановл)|задолженност|просрочен\w* платеж|срок оплаты|истека\w* (срок|подписк)|подписк\w* (истека|заканчива|закончится)|заверш\w* через))re");
    return pattern;
}

// Bounded on both sides, so each form is spelled out: "проверь" alone would not match "проверьте".
// date_reference_notes shows the whole match to the reader.
const text::Pattern& request_words_regex() {
    static const text::Pattern pattern(
        R"re((?i)\b(просим|прошу|пришлите|пришли|направьте|направь|отправьте|отправь|подпишите|подпиши|оплатите|оплати|ответьте|ответь|подтвердите|подтверди|согласуйте|согласуй|предоставьте|предоставь|заполните|заполни|верните|верни|сообщите|сообщи|посмотрите|посмотри|проверьте|проверь|подготовьте|подготовь|скиньте|скинь|гляньте|глянь|дайте знать|дай знать|напишите|напиши|перезвоните|перезвони|прокомментируйте|прокомментируй|оцените|оцени|утвердите|утверди|запросите|запроси|рекомендую|просьба|ждём от (тебя|вас)|ждем от (тебя|вас))\b)re");
    return pattern;
}

// There is no closing boundary, so "встреч" also finds "встреча" and "встречу".
const text::Pattern& meeting_words_regex() {
    static const text::Pattern pattern(
        R"re((?i)\b(встреч|созвон|звонок|созвонимся|встретимся|совещани|переговор|подписани|приём|прием|видеоконференц|обсудим|собрани|презентаци))re");
    return pattern;
}

const text::Pattern& promise_singular_regex() {
    static const text::Pattern pattern(
        R"re((?i)\b(пришлю|отправлю|подготовлю|сделаю|направлю|согласую|вернусь|отвечу|передам|подпишу|оплачу|проверю|посмотрю|дам ответ|сообщу|напишу|уведомлю|расскажу|позвоню|наберу|организую|договорюсь)\b)re");
    return pattern;
}

// "ё" and "е" are different characters to the pattern, so both spellings are listed.
const text::Pattern& promise_plural_regex() {
    static const text::Pattern pattern(
        R"re((?i)\b(пришлём|пришлем|направим|подготовим|отправим|вышлем|сделаем|передадим|предоставим|вернёмся|вернемся|согласуем|сообщим|напишем|уведомим|позвоним)\b)re");
    return pattern;
}

// Anchored at the end of the text: "не позднее " matches, "до пятницы" does not.
const text::Pattern& deadline_prefix_regex2() {
    static const text::Pattern pattern(R"re((?i)\b(до|не позднее|не позже|срок[а-я]*|дедлайн|крайний срок)\s*$)re");
    return pattern;
}

// A dot between hours and minutes counts only after "в", "с" or "к"; without a preposition a colon
// is needed, so a bare 15.03 is no time. The numbers have no range check here, and 25:70 matches
// too.
const text::Pattern& time_regex() {
    static const text::Pattern pattern(R"re(\b(?:в|с|к)\s?(\d{1,2})[:.](\d{2})\b|\b(\d{1,2}):(\d{2})\b)re");
    return pattern;
}

// The head ends in "|" so that the first month becomes an alternative of its own after "квартала".
const text::Pattern& vague_period_regex() {
    static const text::Pattern pattern(with_month_names(
        R"re((?i)\b(в|к|до|на)\s(начал[еу]|середин[еу]|конц[еу])\s(недели|месяца|года|квартала|)re",
        R"re()|\b(на|к)\sследующей\sнедел[еи]|\bдо\sконца\s(недели|месяца|года|квартала)|\bчерез\s(\d+\s)?(дн|недел|месяц|час|минут)|\b(в|к|до|с)\s(январе|феврале|марте|апреле|мае|июне|июле|августе|сентябре|октябре|ноябре|декабре|январю|февралю|марту|апрелю|маю|июню|июлю|августу|сентябрю|октябрю|ноябрю|декабрю)\b)re"));
    return pattern;
}

// month_date relies on this group order. Only a four-digit year is captured; "15 мая 25" matches
// as a date without a year.
const text::Pattern& month_date_regex() {
    static const text::Pattern pattern(with_month_names(R"re((?i)\b(\d{1,2})\s()re", R"re()(?:\s(\d{4}))?)re"));
    return pattern;
}

// The full form stands first so that its year is not lost to the short one. A bare "15.03" is not
// matched, as the short form requires a preposition. The boundary after the year rejects "2025г",
// which numeric_date makes up for.
const text::Pattern& short_date_regex() {
    static const text::Pattern pattern(
        R"re(\b(\d{1,2})\.(\d{1,2})\.(\d{2,4})\b|(?i:\b(?:до|к|на|с|по|от|не позднее)\s)(\d{1,2})\.(\d{1,2})\b)re");
    return pattern;
}

// The leading boundary keeps "завтра" from matching inside "послезавтра".
const text::Pattern& relative_day_regex() {
    static const text::Pattern pattern(R"re((?i)\b(сегодня|завтра|послезавтра)\b)re");
    return pattern;
}

// A weekday without one of these prepositions names no date. next_weekday reads the first three
// letters of group 1.
const text::Pattern& weekday_regex() {
    static const text::Pattern pattern(
        R"re((?i)\b(?:в|во|к|до|на)\s(понедельник|вторник|сред[уа]|четверг|пятниц[уе]|суббот[уе]|воскресень[ея]))re");
    return pattern;
}

}  // namespace vrk::proposals
