#include <gtest/gtest.h>

#include "core/mail/accounts/servers.hpp"
#include "core/mail/oauth/token_refresh.hpp"

namespace vrk::test {
namespace {

TEST(ConnectionSettings, ServersAreNormalised) {
    mail::Servers given{" imaps://IMAP.Corp.RU// ", 0, "smtps://Smtp.Corp.ru", 0, "dav.corp.ru/"};
    EXPECT_EQ(mail::normalize_servers(given),
              (mail::Servers{"imap.corp.ru", 993, "smtp.corp.ru", 465, "https://dav.corp.ru"}));
    mail::Servers kept{"h", 143, "h", 587, "http://dav/x"};
    EXPECT_EQ(mail::normalize_servers(kept), (mail::Servers{"h", 143, "h", 587, "http://dav/x"}));
    EXPECT_EQ(mail::normalize_servers({"h", 1, "h", 1, "///"}).caldav, "");
}

TEST(ConnectionSettings, TokenFreshnessNeedsMoreThanAMinute) {
    const std::int64_t now = 1'700'000'000;
    EXPECT_TRUE(mail::tokens_fresh(now + 61, now));
    EXPECT_FALSE(mail::tokens_fresh(now + 60, now));
    EXPECT_FALSE(mail::tokens_fresh(now - 5, now));
}

}  // namespace
}  // namespace vrk::test
