/*
 * Checks how a letter is sorted into newsletter, notification or personal mail.
 * classify_with_headers weighs the header markers, the sender, the subject and both bodies
 * together; the helpers for calendar texts, robot senders and digest words are then checked alone.
 * Many rows differ from a neighbour in one detail, so a changed rule shows up as the one row it
 * breaks.
 */
#include "core/mail/parse/letter_class.hpp"

#include <gtest/gtest.h>

namespace vrk::mail {
namespace {

TEST(LetterClass, ClassifiesFromHeadersSenderAndText) {
    struct Case {
        const char* what;
        BulkMarkers markers;
        const char* from_addr;
        const char* from_name;
        const char* subject;
        const char* body_text;
        // nullopt stands for a letter without an HTML body, in which case only the plain text can
        // be searched.
        std::optional<std::string_view> body_html;
        std::string_view expected;
    };
    const BulkMarkers none;
    // With this marker set, an ordinary sender's letter is a newsletter. A robot's address turns
    // it into a notification, and digest words in the text turn it back into a newsletter.
    const BulkMarkers list{std::nullopt, std::nullopt, true, false};
    const Case cases[] = {
        {"list letter from a shop", list, "shop@example.ru", "Магазин", "Скидки", "Новинки", std::nullopt,
         kClassNewsletter},
        {"list letter from a robot", list, "noreply@example.ru", "", "Счёт", "Ваш счёт готов", std::nullopt,
         kClassNotification},
        {"robot list letter that is a digest", list, "noreply@example.ru", "", "Итоги",
         "Дайджест недели. Спасибо за подписку на рассылку", std::nullopt, kClassNewsletter},
        {"Unsubscribe link only in the HTML", none, "news@shop.ru", "Shop", "Sale", "Hello",
         "<a href=x>UnSubscribe</a>", kClassNewsletter},
        {"one digest word is not enough", none, "friend@example.ru", "Друг", "Привет", "see the digest",
         std::nullopt, kClassPerson},
        {"cancelled meeting in the subject", none, "boss@example.ru", "Босс", "ВСТРЕЧА ОТМЕНЕНА", "Увы",
         std::nullopt, kClassNotification},
        {"cancelled meeting as the sender's name", none, "boss@example.ru", "ВСТРЕЧА «ПЛАНЁРКА» ОТМЕНЕНА", "Re",
         "Увы", std::nullopt, kClassNotification},
        {"cancelled meeting below the first line", none, "boss@example.ru", "Boss", "Встреча «Планёрка» отменена",
         "Увы", std::nullopt, kClassPerson},
        {"calendar phrase in capitals in the body", none, "anna@example.ru", "Anna", "Hi",
         "Здравствуйте!\nПРИГЛАШЕНИЕ НА ВСТРЕЧУ в среду", std::nullopt, kClassNotification},
        {"tracker name", none, "robot.x@example.ru", "JIRA Cloud", "Задача", "Текст", std::nullopt,
         kClassNotification},
        {"plain person", none, "anna@example.ru", "Анна", "Договор", "Посмотрите договор, пожалуйста.",
         std::nullopt, kClassPerson},
        {"Mailchimp link", none, "x@example.ru", "X", "s", "see https://example.us1.list-manage.com/track",
         std::nullopt, kClassNewsletter},
        {"automatic reply", BulkMarkers{std::nullopt, std::string(""), false, false}, "anna@example.ru", "Анна",
         "s", "t", std::nullopt, kClassNotification},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since many rows expect the same class.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classify_with_headers(c.markers, c.from_addr, c.from_name, c.subject, c.body_text, c.body_html),
                  c.expected);
    }
}

TEST(LetterClass, CalendarAndRobotTexts) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The cancellation has to stand on one line: text after the line break does no harm, but a
    // break between the meeting's name and "отменена" makes it an ordinary letter.
    const Case cases[] = {
        {"Встреча «Планёрка» отменена", true},
        {"Встреча «Планёрка» отменена\r\nдалее", true},
        {"Встреча «Планёрка»\nотменена", false},
        {"встреча «Планёрка» перенесена", false},
        {"Автоматический ответ: в отпуске", true},
        {"BEGIN:VCALENDAR", true},
        {"https://calendar.google.com/calendar/event?eid=1", true},
        {"Обычное письмо про встречу", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_calendar_letter(c.text), c.expected) << c.text;
}

TEST(LetterClass, SenderAndDigestWords) {
    // The address is matched whatever its case, and no display name is needed.
    EXPECT_TRUE(is_service_sender("No-Reply@Bank.ru", ""));
    // Here the address is an ordinary person's, so the display name alone decides.
    EXPECT_TRUE(is_service_sender("ivan@example.ru", "Уведомления банка"));
    EXPECT_FALSE(is_service_sender("ivan@example.ru", "Иван"));
    EXPECT_TRUE(has_digest_words("Наш ДАЙДЖЕСТ и рассылка"));
    // Different words are counted, not occurrences: "digest" three times is still one word, while
    // "дайджест" and "рассылка" together make the two that are enough.
    EXPECT_FALSE(has_digest_words("digest, digest, digest"));
}

}  // namespace
}  // namespace vrk::mail
