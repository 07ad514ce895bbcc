// The update installer's test for "the server does not have it".
#include <gtest/gtest.h>

#include "app/updater/not_found_text.hpp"

namespace {

// Checks that a text counts as not found when it holds 404 anywhere, even inside 14045, or the
// words "not found" in mixed letter case with a single space between them.
TEST(NotFoundText, Cases) {
    struct Case {
        const char* text;
        bool not_found;
    };
    const std::vector<Case> cases = {
        {"HTTP status client error (404 Not Found)", true},
        {"ошибка 14045", true},
        {"NoT FoUnD", true},
        {"файл not found на сервере", true},
        {"notfound", false},
        {"not  found", false},
        {"НЕ НАЙДЕНО", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(vrk::updater::is_not_found_text(c.text), c.not_found) << c.text;
}

}  // namespace
