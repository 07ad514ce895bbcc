// Reading letter text and senders as a person would: the quote cut, recipient
// labels, the name in a greeting and the people among the top senders.
#include <gtest/gtest.h>

#include "core/mail/contacts/bulk_sender.hpp"
#include "core/mail/analysis/letter_heuristics.hpp"

using namespace vrk::mail;

namespace {

// Feeds short texts, recipients and sender rows to the reading helpers and compares the results
// with tables. This function drains a QuoteCutLine until it gives no more lines, so the quote
// tests can compare a whole letter at once. The remaining tests cover the label of a recipient,
// the first name in a greeting and the filter that leaves people among the senders.
std::vector<std::string> own_lines(std::string_view text) {
    std::vector<std::string> out;
    QuoteCutLine lines(text);
    while (auto line = lines.next()) out.emplace_back(*line);
    return out;
}

TEST(QuoteCut, StopsAtTheFirstQuoteMarker) {
    // Ends like a quote header but is longer than 200 characters, so it is expected back as an
    // ordinary line. Only the later "From:" line cuts.
    const std::string long_header = "  В понедельник " + std::string(200, 'x') + " Иван пишет:";
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Lines are trimmed, and an empty line between paragraphs is kept as an empty string. The
    // marker line and all after it go, even a later line that is no quote.
    const Case cases[] = {
        {"  Спасибо!  \nВ пн, Иван Петров <i@x.ru> пишет:\n> цитата", {"Спасибо!"}},
        {"Да\n" + long_header + "\nещё\nFrom: a@b.c\nпосле", {"Да", long_header.substr(2), "ещё"}},
        {"Текст\nОт: Иван\nпосле", {"Текст"}},
        {"Текст\n> цитата\nне цитата", {"Текст"}},
        {"Hi\r\n-----Original Message-----\nold", {"Hi"}},
        {"Привет\n-------- Пересылаемое сообщение --------\nold", {"Привет"}},
        {"Ok\nOn Mon, John WROTE:\nold", {"Ok"}},
        {"одна\n\nдве", {"одна", "", "две"}},
    };
    for (const auto& c : cases) EXPECT_EQ(own_lines(c.text), c.lines) << c.text;

    // The second line has no marker of its own, so the repeated call shows that the reader stays
    // stopped.
    QuoteCutLine stopped("> всё цитата\nи это");
    EXPECT_FALSE(stopped.next());
    EXPECT_FALSE(stopped.next());
}

TEST(RecipientLabel, NamesYouOrTheAddress) {
    const std::vector<std::string> mine = {"me@firma.ru"};
    // The user's address wins over any display name, then comes the name without its quotes. An
    // address in angle brackets is lowered, whereas a bare one keeps its case.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  \"Анна Смирнова\" <anna@x.ru> ", "Анна Смирнова"},
        {"ME@Firma.RU", "вы"},
        {"<Boss@X.ru>", "boss@x.ru"},
        {"Bob@X.ru", "Bob@X.ru"},
        {"   ", std::nullopt},
        // The user's own address behind a display name is still the user.
        {"Иван Петров <Me@firma.ru>", "вы"},
        {"\"\" <Anna@X.ru>", "anna@x.ru"},
    };
    for (const auto& [recipient, label] : cases) EXPECT_EQ(recipient_label(recipient, mine), label) << recipient;
}

TEST(FirstNameWord, SkipsGreetingsAndLowerCase) {
    using Words = std::vector<std::pair<std::string, std::string>>;
    // Each pair is the word as written and its lower-case form. Greetings and empty words are
    // skipped, and a lower-case name is not taken. "Ё" lies outside the А–Я range in Unicode, so
    // it needs its own case.
    const std::pair<Words, std::optional<std::string>> cases[] = {
        {{{"Добрый", "добрый"}, {"день", "день"}, {"Иван", "иван"}}, "Иван"},
        {{{"Здравствуйте", "здравствуйте"}, {"Уважаемые", "уважаемые"}}, std::nullopt},
        {{{"иван", "иван"}}, std::nullopt},
        {{{"", ""}, {"Dear", "dear"}, {"John", "john"}}, "John"},
        {{{"Ёлка", "ёлка"}}, "Ёлка"},
        {{}, std::nullopt},
    };
    for (const auto& [words, expected] : cases) EXPECT_EQ(first_name_word(words), expected);
}

TEST(TopSenders, PeopleOnlyAndAtMostTheLimit) {
    const std::vector<TopSender> rows = {
        {"Jira Notifications", "jira@corp.ru", 40},
        {"Анна Смирнова", "anna@x.ru", 30},
        {"info@shop.ru", "info@shop.ru", 25},
        {"Служба Календарь", "cal@x.ru", 20},
        {"Иван", "ivan@x.ru", 10},
        {"Пётр", "petr@x.ru", 5},
    };
    EXPECT_EQ(top_sender_filter(rows, 5), (std::vector<TopSender>{rows[1], rows[4], rows[5]}));
    // The limit counts people after filtering: cutting to two rows first would leave only rows[1].
    EXPECT_EQ(top_sender_filter(rows, 2), (std::vector<TopSender>{rows[1], rows[4]}));
    EXPECT_TRUE(top_sender_filter(rows, 0).empty());
}

// The address is compared as given, so a caller has to lower it first if "INFO@" is to match.
TEST(BulkSender, MatchesLowerCaseWordsOnly) {
    EXPECT_TRUE(is_bulk_sender("info@shop.ru"));
    EXPECT_TRUE(is_bulk_sender("no_reply@bank.ru"));
    EXPECT_FALSE(is_bulk_sender("INFO@shop.ru"));
    EXPECT_FALSE(is_bulk_sender("anna@x.ru"));
}

}  // namespace
