// The failure tests on shown texts: which count as a refused sign-in, which as
// a passing trouble worth retrying, and the delay of a scheduled retry.
#include <gtest/gtest.h>

#include "app/accounts/failure_kinds.hpp"
#include "app/accounts/sync_retry.hpp"

namespace vrk::accounts {
namespace {

TEST(FailureKinds, RefusedSignInsAndPassingTroubles) {
    struct Case {
        const char* text;
        bool auth;
        bool transient;
    };
    const Case cases[] = {
        {"IMAP: [AUTHENTICATIONFAILED] Authentication failed.", true, false},
        {"авторизация: обмен кода: {\"error\":\"invalid_grant\"}", true, false},
        {"авторизация: нет сохранённого входа", true, false},
        {"IMAP: НЕВЕРНЫЙ логин", true, false},
        // A refused sign-in is never retried, even when it names the connection.
        {"IMAP: connection closed: Пароль не подошёл", true, false},
        {"сеть: operation timed out", false, true},
        {"IMAP: Connection reset by peer", false, true},
        {"ввод-вывод: end of file", false, true},
        {"IMAP: unexpected EOF", false, true},
        {"СЕТЬ: нет ответа", false, true},
        {"IMAP: TLS handshake failed", false, true},
        {"IMAP: Temporary failure in name resolution", false, true},
        {"хранилище: database is locked", false, false},
        {"не найдено: custom:a@b.c", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_auth_failure(c.text), c.auth) << c.text;
        EXPECT_EQ(is_transient_error(c.text), c.transient) << c.text;
    }
}

TEST(SyncRetry, TheDelayGrowsWithTheFailuresAge) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 30},   {59, 30},  {60, 60},
                                                           {299, 60}, {300, 120}, {100'000, 120}};
    for (const auto& [age, delay] : cases) EXPECT_EQ(sync_retry_delay(age).count(), delay) << age;
}

}  // namespace
}  // namespace vrk::accounts
