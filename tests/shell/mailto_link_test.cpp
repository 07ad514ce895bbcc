// Mailto links as the desktop hands them over: recipients from the path and
// the query, escapes decoded without turning "+" into a space, CR LF bodies.
#include <gtest/gtest.h>

#include "app/shell/mailto_link.hpp"

namespace vrk {
namespace {

struct Case {
    const char* link;
    std::optional<shell::MailtoLink> want;
};

TEST(MailtoLink, FieldsOfALetter) {
    const Case cases[] = {
        {"mailto:anna+work@firm.ru,boris@firm.ru?cc=vera@firm.ru&subject=%D0%9E%D1%82%D1%87%D1%91%D1%82"
         "&body=line%20one%0D%0Aline+two",
         shell::MailtoLink{"anna+work@firm.ru, boris@firm.ru", "vera@firm.ru", "", "Отчёт", "line one\nline+two"}},
        {"MAILTO:a@b.ru?TO=c@d.ru;%20e@f.ru&bcc=g@h.ru", shell::MailtoLink{"a@b.ru, c@d.ru, e@f.ru", "", "g@h.ru", "", ""}},
        // A broken escape stays as typed rather than losing the subject.
        {"mailto:a@b.ru?subject=100%&body", shell::MailtoLink{"a@b.ru", "", "", "100%", ""}},
        {"mailto:", shell::MailtoLink{}},
        {"https://a.ru/?mailto:x", std::nullopt},
        {"mail", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(shell::read_mailto_link(c.link), c.want);
    }
}

}  // namespace
}  // namespace vrk
