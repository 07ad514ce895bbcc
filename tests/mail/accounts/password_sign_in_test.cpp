// A typed mailbox password as the server is asked with it, and the words the
// user reads when the server refuses it.
#include <gtest/gtest.h>

#include "core/mail/accounts/password_sign_in.hpp"

namespace vrk::mail {
namespace {

// Runs typed passwords and server errors through the two helpers behind a mailbox sign-in and
// compares the results with fixed tables. The first table shows that the result depends on
// provider and on the adding flag: a Custom password keeps its inner blank while being added and
// loses it otherwise. The second half shows that a refusal becomes an error of kind Auth with
// advice for the provider, while an input/output error keeps its own text.
TEST(MailboxPassword, ApplicationPasswordsLoseEveryBlankOwnPasswordsOnlyTheirEnds) {
    struct Case {
        MailProvider provider;
        bool adding;
        std::string typed, used;
    };
    const std::vector<Case> cases = {
        {MailProvider::Gmail, true, "abcd efgh\tijkl\u00A0mnop\n", "abcdefghijklmnop"},
        {MailProvider::Yandex, true, "ab\u2003cd\u3000", "abcd"},
        {MailProvider::Custom, true, "  secret pass\u2028 ", "secret pass"},
        {MailProvider::Custom, false, "  secret pass ", "secretpass"},
        {MailProvider::Mailru, false, "пароль с пробелами", "парольспробелами"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_password(c.provider, c.typed, c.adding), c.used) << c.typed;
}

TEST(MailboxPassword, ARefusedSignInIsToldWithTheProvidersAdvice) {
    // The trailing space belongs to the expected text: each hint follows it directly, and for
    // Demo, whose hint is empty, the message ends with that space.
    const std::string refused = "Сервер не принял адрес или пароль. ";
    const std::vector<std::pair<MailProvider, std::string>> hints = {
        {MailProvider::Gmail,
         "Для Gmail нужен пароль приложения (16 букв): https://myaccount.google.com → Безопасность → Двухэтапная "
         "аутентификация → Пароли приложений. Обычный пароль от аккаунта не подойдёт."},
        {MailProvider::Yandex,
         "Нужен пароль приложения: Яндекс ID → Безопасность → Пароли приложений → Почта; в настройках почты должен "
         "быть включён доступ по IMAP."},
        {MailProvider::Mailru, "Нужен пароль для внешнего приложения: Настройки → Безопасность → Пароли для внешних "
                               "приложений."},
        {MailProvider::Custom, "Проверьте адрес и пароль ящика; если пароль верный — серверы почты (их сообщит "
                               "администратор)."},
        {MailProvider::Demo, ""},
    };
    for (const auto& [provider, hint] : hints)
        EXPECT_EQ(classify_login_error(provider, CoreError::imap("[AUTHENTICATIONFAILED] Authentication failed.")).text(),
                  "авторизация: " + refused + hint);
    // Servers word a refusal differently, so kind() is compared here instead of the full text.
    // None of the three carries the bracketed code used above.
    for (const char* text : {"LOGIN FAILED", "Invalid credentials (Failure)", "AUTH=PLAIN fails"})
        EXPECT_EQ(classify_login_error(MailProvider::Custom, CoreError::imap(text)).kind(), CoreError::Kind::Auth) << text;
    // A failed connection says nothing about the password, so it must pass through without the
    // password advice.
    const CoreError busy = CoreError::io("connection refused");
    EXPECT_EQ(classify_login_error(MailProvider::Custom, busy).text(), "ввод-вывод: connection refused");
}

}  // namespace
}  // namespace vrk::mail
