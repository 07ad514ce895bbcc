// The writer's own words of a letter: where the quoted or forwarded history,
// the signature rule or a legal notice begins, the body ends.
#include <gtest/gtest.h>

#include <string>

#include "core/writer/quoted_tail.hpp"

using vrk::writer::strip_quoted_tail;

namespace {

TEST(QuotedTail, TheBodyEndsWhereTheHistoryBegins) {
    // Each row is a raw body and the part kept of it. A ">" line in the middle is dropped alone:
    // "Да.\n> Пришлите акт?\nСпасибо." keeps both outer lines. A header such as "From:" cuts only
    // when text stands before it, so the row that opens with one loses just its second. The row
    // with 200 "x" before "wrote:" stays whole, because so long a line does not count as an
    // attribution.
    struct Case {
        std::string body;
        std::string own;
    } cases[] = {
        {"  Просим прислать акт.\r\n\r\n", "Просим прислать акт."},
        {"Да.\n> Пришлите акт?\nСпасибо.", "Да.\nСпасибо."},
        {"Да.\n12.03.2024, 10:15, Иван Петров <ivan@corp.ru>:\n> Пришлите акт?", "Да."},
        {"Да. 12.03.2024 в 10:15 Иван <ivan@corp.ru>: старое", "Да."},
        {"Да.\n-----Original Message-----\nFrom: x", "Да."},
        {"Да.\n---------- Пересылаемое сообщение ----------\nстарое", "Да."},
        {"Да.\nFrom: Иван Sent: вчера\nстарое", "Да."},
        {"From: отдел продаж\nДа.\nFrom: x", "From: отдел продаж\nДа."},
        {"Да.\nКому: x@corp.ru", "Да."},
        {"Да.\n--\nИван", "Да."},
        {"Да.\nУведомление о конфиденциальности: …", "Да."},
        {"Да.\nDisclaimer: this letter", "Да."},
        {"Да.\nВ пятницу Иван пишет:\n> старое", "Да."},
        {"Да.\n" + std::string(200, 'x') + " wrote:\nещё", "Да.\n" + std::string(200, 'x') + " wrote:\nещё"},
        {"", ""},
    };
    // The body is printed on failure because all rows share this one expectation.
    for (const auto& c : cases) EXPECT_EQ(strip_quoted_tail(c.body), c.own) << c.body;
}

}  // namespace
