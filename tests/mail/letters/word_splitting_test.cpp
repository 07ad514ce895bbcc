// The word splitters shared by names, search and meeting texts, the full-text
// terms of a letter search, and finding the participant a text speaks of.
#include <gtest/gtest.h>

#include "core/mail/letters/fts_terms.hpp"
#include "core/text/words.hpp"

namespace vrk::text {
namespace {

using Words_ = std::vector<std::string>;

// The cases differ only in data, so one table holds them, each with the splitter to call as a
// function pointer. Expected words are compared in order, repeats included.
TEST(WordSplitting, EachSplitterKeepsAndYieldsItsOwnWords) {
    struct Case {
        const char* what;
        Words (*splitter)(std::string_view);
        const char* text;
        Words_ expected;
    };
    // The "\xff" literal ends before "cd" because c and d are hex digits and would be read into
    // the escape. The stem cases drop three characters but keep at least four: 10 characters give
    // 7, 8 give 5, and both 7 and 6 give 4. Lowercase "письма" is dropped while "Письма" is kept
    // as "Пись", so case matters there.
    const std::vector<Case> cases = {
        {"hyphenated name and address", split_words_all, "Анна-Мария, anna.m@corp.ru",
         {"Анна", "Мария", "anna", "m", "corp", "ru"}},
        {"address kept whole", split_address_tokens, "Анна-Мария, anna.m@corp.ru", {"Анна", "Мария", "anna.m@corp.ru"}},
        {"one-character tokens dropped", split_address_tokens, "a @ b.c", {"b.c"}},
        {"digits and other numerals", split_words_all, "№5 — ½ и Ⅻ", {"5", "½", "и", "Ⅻ"}},
        {"malformed bytes separate", split_words_all, "ab\xff" "cd", {"ab", "cd"}},
        {"nothing to split", split_words_all, " ,.;-— ", {}},
        {"three characters at least", split_words_min3, "Ян Ли Олег ИП Пётр", {"Олег", "Пётр"}},
        {"five-character prefixes", word_prefixes5, "Константин Ян Ольга Лев", {"Конст", "Ольга", "Лев"}},
        {"folding reads ё as е", split_words_folded, "Ёлка ЁЖИК Straße", {"елка", "ежик", "straße"}},
        {"name key words", name_key_words, "Пётр И. Петров", {"петр", "петров"}},
        {"full-text prefix terms", fts_prefix_terms, "отчёт 2024", {"\"отчёт\"*", "\"2024\"*"}},
        {"quotes never reach a term", fts_prefix_terms, "\"e-mail\"", {"\"e\"*", "\"mail\"*"}},
        {"search stems", search_stems, "письма как договора документы Письма придут",
         {"догов", "докуме", "Пись", "прид"}},
        {"stem cut", search_stems, "abcd abcdefg abcdefgh abcdefghij", {"abcd", "abcd", "abcde", "abcdefg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.splitter(c.text).collect(), c.expected) << c.what;
}

TEST(WordSplitting, WordsComeOneAtATime) {
    // Kept in a named string because the splitter takes a string_view, which would not keep a
    // temporary alive through the loop.
    const std::string text = "один, два; три";
    Words_ seen;
    for (const auto& w : split_words_all(text)) {
        seen.push_back(w);
        // Leaves the range with "три" still unread; stopping early must be allowed.
        if (seen.size() == 2) break;
    }
    EXPECT_EQ(seen, (Words_{"один", "два"}));
}

TEST(WordSplitting, FullTextTermsOfASearch) {
    // The terms come back as one string, joined by spaces, and the hyphen splits "e-mail" into two
    // terms.
    EXPECT_EQ(mail::fts_terms("Отчёт за e-mail!"), "\"Отчёт\"* \"за\"* \"e\"* \"mail\"*");
    EXPECT_EQ(mail::fts_terms(" ?! -- "), "");
    EXPECT_EQ(mail::fts_terms(""), "");
}

TEST(WordSplitting, NamedParticipant) {
    const std::vector<std::string> participants = {
        "Иван Петров <ivan@corp.ru>", "Пётр Петров", "Ян Ли", "Сидоров",
    };
    // collect() has to run in this same statement, while the folded text still exists.
    auto query = [](const char* text) { return split_words_min3(fold(text)).collect(); };
    struct Case {
        const char* query;
        std::optional<std::size_t> position;
    };
    // Equal counts go to the earlier participant: "петров петров" scores two for both positions 0
    // and 1, and 0 wins.
    const std::vector<Case> cases = {
        {"петров", 0},                 // one query word: the first participant with it
        {"пётр петров", 1},            // two common words
        {"иван сидоров", 3},           // one word each for Иван Петров is not enough; Сидоров has one name word
        {"ян ли", std::nullopt},       // short words are no name words
        {"", std::nullopt},
        {"петров петров", 0},          // a repeated query word counts each time
    };
    for (const auto& c : cases) {
        auto found = find_named_participant(participants, query(c.query));
        // Must stop the test on a mismatch, since c.position is dereferenced below whenever
        // something was found.
        ASSERT_EQ(found.has_value(), c.position.has_value()) << c.query;
        if (found) {
            EXPECT_EQ(found->position, *c.position) << c.query;
            // The entry comes back as it was given, with its address and unfolded letters.
            EXPECT_EQ(found->text, participants[*c.position]);
        }
    }
    // Without the one-word entry "Сидоров", the single shared word "иван" is too little for a
    // match.
    EXPECT_FALSE(find_named_participant({"Иван Петров"}, query("иван сидоров")));
}

}  // namespace
}  // namespace vrk::text
