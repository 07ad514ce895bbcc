/*
 * Pins down how pasted server addresses and speech keys are cleaned and when an access token still
 * counts as fresh, in three independent tests that share no state.
 */
#include <gtest/gtest.h>

#include "app/secrets/credentials.hpp"
#include "core/mail/accounts/servers.hpp"
#include "core/speech/speech_cloud_client.hpp"

namespace vrk::test {
namespace {

TEST(ConnectionSettings, ServersAreNormalised) {
    // Port 0 means not given and takes 993 or 465; the next case shows that other ports stay.
    mail::Servers given{" imaps://IMAP.Corp.RU// ", 0, "smtps://Smtp.Corp.ru", 0, "dav.corp.ru/"};
    EXPECT_EQ(mail::normalize_servers(given),
              (mail::Servers{"imap.corp.ru", 993, "smtp.corp.ru", 465, "https://dav.corp.ru"}));
    mail::Servers kept{"h", 143, "h", 587, "http://dav/x"};
    EXPECT_EQ(mail::normalize_servers(kept), (mail::Servers{"h", 143, "h", 587, "http://dav/x"}));
    EXPECT_EQ(mail::normalize_servers({"h", 1, "h", 1, "///"}).caldav, "");
}

TEST(ConnectionSettings, TokenFreshnessNeedsMoreThanAMinute) {
    const std::int64_t now = 1'700'000'000;
    auto expiring = [](std::int64_t at) { return secrets::Tokens{"access", "refresh", at}; };
    // The bound is strict: 61 seconds left is fresh, 60 is not.
    EXPECT_TRUE(expiring(now + 61).is_fresh(now));
    EXPECT_FALSE(expiring(now + 60).is_fresh(now));
    EXPECT_FALSE(expiring(now - 5).is_fresh(now));
}

TEST(ConnectionSettings, SpeechKeyLosesTheWordThePortalShowsBeforeIt) {
    // Prefixes are cut before the space is trimmed, so a second one goes only when it follows
    // directly.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  Api-Key AQVN123 ", "AQVN123"},
        {"Api-KeyAQVN123", "AQVN123"},
        {"Api-KeyApi-Key AQVN123", "AQVN123"},
        {"Api-Key Api-Key AQVN123", "Api-Key AQVN123"},
        {"Api-Key", ""},
        {"AQVN123", "AQVN123"},
    };
    for (const auto& [given, kept] : cases) {
        auto client = speech::SpeechCloudClient::create(given);
        ASSERT_TRUE(client.ok()) << given;
        EXPECT_EQ(client->api_key(), kept) << given;
    }
}

}  // namespace
}  // namespace vrk::test
