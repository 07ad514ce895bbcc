// The XOAUTH2 initial response that IMAP and SMTP sign-in both send: its bytes
// against a known sample, and the refusal of a field that would forge another.
#include <gtest/gtest.h>

#include "core/mail/oauth/xoauth2.hpp"

namespace vrk::mail {
namespace {

TEST(Xoauth2InitialResponse, EncodesUserAndBearerToken) {
    struct Case {
        const char* login;
        const char* token;
        const char* expected;
    };
    const Case cases[] = {
        // The mechanism's published sample.
        {"someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg",
         "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2"
         "cBAQ=="},
        // A login in Cyrillic goes as its UTF-8 bytes.
        {"анна@пример.рф", "t", "dXNlcj3QsNC90L3QsEDQv9GA0LjQvNC10YAu0YDRhAFhdXRoPUJlYXJlciB0AQE="},
        {"", "", "dXNlcj0BYXV0aD1CZWFyZXIgAQE="},
    };
    for (const auto& c : cases) {
        const auto response = xoauth2_initial_response(c.login, c.token);
        ASSERT_TRUE(response.has_value()) << c.login;
        EXPECT_EQ(*response, c.expected) << c.login;
    }
}

TEST(Xoauth2InitialResponse, RefusesAFieldHoldingTheSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"anna@example.org\x01" "auth=Bearer forged", "token"},
        {"anna@example.org", "token\x01"},
        {"\x01", "\x01"},
    };
    for (const auto& [login, token] : cases) {
        EXPECT_FALSE(xoauth2_initial_response(login, token).has_value()) << login << " / " << token;
        EXPECT_FALSE(xoauth2_field_allowed(login) && xoauth2_field_allowed(token));
    }
}

}  // namespace
}  // namespace vrk::mail
