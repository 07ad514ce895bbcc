// The assistant's sender filter over the letters its search found: which
// letters a piece of a name or an address keeps, and that their order stays.
#include <gtest/gtest.h>

#include "core/mail/letters/sender_filter.hpp"

namespace vrk::mail {
namespace {

MessageSummary letter(std::int64_t id, std::string name, std::string addr) {
    MessageSummary s;
    s.id = id;
    s.from_name = std::move(name);
    s.from_addr = std::move(addr);
    return s;
}

TEST(SenderFilter, KeepsLettersWhoseNameOrAddressHoldsTheText) {
    const std::vector<MessageSummary> found = {
        letter(1, "Иван Петров", "ivan@corp.ru"),   letter(2, "", "petrova@shop.ru"),
        letter(3, "ПЕТРОВИЧ", "boss@corp.ru"),      letter(4, "Анна  Сидорова", "anna@corp.ru"),
        letter(5, "Support", "help@petrov.example"), letter(6, " ", " "),
    };
    struct Case {
        json::Value from;
        std::vector<std::int64_t> kept;
    };
    const Case cases[] = {
        {json::Value(), {1, 2, 3, 4, 5, 6}},            // missing
        {json::Value(42), {1, 2, 3, 4, 5, 6}},          // not a string
        {json::Value(" \t\u00a0 "), {1, 2, 3, 4, 5, 6}},  // white space only
        {json::Value("петров"), {1, 3}},                // inside a word, any case
        {json::Value("  ПЕТРОВ "), {1, 3}},             // trimmed, lower-cased
        {json::Value("petrov"), {2, 5}},                // through the address only
        {json::Value("ван пет"), {1}},                  // its space takes part
        {json::Value("анна сидорова"), {}},             // one space is not two
        {json::Value("анна  сидорова"), {4}},
        {json::Value("corp.ru"), {1, 3, 4}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> kept;
        for (const auto& s : search_mail_sender_filter(c.from, found)) kept.push_back(s.id);
        EXPECT_EQ(kept, c.kept) << c.from.dump();
    }
}

}  // namespace
}  // namespace vrk::mail
