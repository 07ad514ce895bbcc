// Secrets masked in text that leaves the process (the problem report's log
// tail, the crash record): every form of secret in one table, beside ordinary
// lines that must come out as they went in.
#include <gtest/gtest.h>

#include "app/shell/secret_mask.hpp"

using namespace vrk;

TEST(SecretMask, EveryFormIsMaskedAndOrdinaryTextIsNot) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const std::vector<Case> cases = {
        // Key words keep their separator and lose the value; short values stay.
        {R"({"access_token": "abcdefgh"})", R"({"access_token": "•••"})"},
        {"пароль: qwerty", "пароль: •••"},
        {"ПАРОЛЬ=qwerty1", "ПАРОЛЬ=•••"},
        {"token=abc", "token=abc"},
        {"password=hunter22&next=1", "password=•••"},
        {"mytoken 123456; secret=short", "mytoken •••; secret=short"},
        {"api-key=123456,api_hash=abcdef", "api-key=•••,api_hash=•••"},
        {"auth_key=0a1b2c3d4e5f", "auth_key=•••"},
        {R"({"authKey": "deadbeefcafe"})", R"({"authKey": "•••"})"},
        {"auth_key: [159, 134, 7, 21, 250, 3] dc=2", "auth_key: ••• dc=2"},
        {"auth_key: [159, 134, 7, 21, 250, …", "auth_key: •••"},
        // Authorisation headers, whatever the scheme.
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: •••"},
        {"Authorization: Basic aXZhbjpQYTU1dzByZA==", "Authorization: •••"},
        {"> Proxy-Authorization: Basic dTpwYXNzd29yZA==\r\n> Depth: 1", "> Proxy-Authorization: •••\r\n> Depth: 1"},
        // A password runs to its closing quote or the end of the line.
        {"password: correct horse battery staple\nдальше", "password: •••\nдальше"},
        {"пароль=a,b;c/d e", "пароль=•••"},
        {R"({"password":"Pa55, word; x/y","user":"ivan"})", R"({"password":"•••","user":"ivan"})"},
        {R"(password: "a \"quoted\" one", next)", R"(password: "•••", next)"},
        {R"({"password":"12345","user":"ivan"})", R"({"password":"12345","user":"ivan"})"},
        // Credentials in addresses, with or without a scheme.
        {"imaps://ivan:Pa55w0rd!@mail.example.ru:993/INBOX", "imaps://ivan:•••@mail.example.ru:993/INBOX"},
        {"прокси socks5://u:p@10.0.0.1:1080 недоступен", "прокси socks5://u:•••@10.0.0.1:1080 недоступен"},
        {"imaps://ivan:pa/ss@mail.example.ru:993/INBOX", "imaps://ivan:•••@mail.example.ru:993/INBOX"},
        {"https://ivan:p@ss@dav.example.ru/calendars/", "https://ivan:•••@dav.example.ru/calendars/"},
        {"imaps://ivan@mail.ru:Pa55@imap.mail.ru", "imaps://ivan@mail.ru:•••@imap.mail.ru"},
        {"прокси ivan:Pa55/w@rd@proxy.example.ru:3128.", "прокси ivan:•••@proxy.example.ru:3128."},
        // OAuth's authorisation code.
        {"GET /callback?code=4/0AX4XfWhAbCdEf&scope=mail HTTP/1.1", "GET /callback?code=•••&scope=mail HTTP/1.1"},
        {"grant_type=authorization_code&code=M.R3_BAY.abcdef&redirect_uri=http://127.0.0.1:5000/",
         "grant_type=authorization_code&code=•••&redirect_uri=http://127.0.0.1:5000/"},
        {"device_code=GmRhmhcxhwAzkoEqiMEg", "device_code=•••"},
        // Protocol lines that carry a password or a token.
        {"C: AUTH PLAIN AGl2YW4AUGE1NXcwcmQ=", "C: AUTH PLAIN •••"},
        {"a2 AUTHENTICATE XOAUTH2 dXNlcj1pdmFuQG1haWwucnUBYXV0aD1CZWFyZXIgeWEyOS4BAQ==",
         "a2 AUTHENTICATE XOAUTH2 •••"},
        {R"(a1 LOGIN "ivan@mail.ru" "Pa55 w0rd")", R"(a1 LOGIN "ivan@mail.ru" •••)"},
        {"a1 LOGIN ivan Pa55", "a1 LOGIN ivan •••"},
        // Signed tokens and private keys wherever they stand.
        {"ответ eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl, дальше", "ответ •••, дальше"},
        {"ключ:\n-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nkqhkiG9w0BAQEF\n-----END PRIVATE KEY-----\nготово",
         "ключ:\n-----BEGIN PRIVATE KEY-----•••-----END PRIVATE KEY-----\nготово"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE=\n(журнал обрезан)",
         "-----BEGIN OPENSSH PRIVATE KEY-----•••"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::mask_secrets(c.text), c.masked) << c.text;

    // Ordinary lines, some close to a secret's form.
    const std::vector<const char*> ordinary = {
        "обычный текст без секретов",
        "Введите пароль и нажмите «Войти»",
        "Ошибка входа: неверный логин или пароль",
        "письмо от ivan@mail.ru в 10:30 (mailto:ivan@mail.ru)",
        "https://mail.example.ru/a@b и user@example.ru",
        "сервер: imap.mail.ru:993, пользователь ivan@mail.ru",
        "@ivan:matrix.org пригласил @petr:matrix.org",
        "error code 500, code=404, barcode=4600000000000",
        "250-AUTH PLAIN LOGIN XOAUTH2",
        "* CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=XOAUTH2 LOGINDISABLED",
        "a1 NO [AUTHENTICATIONFAILED] LOGIN failed: invalid credentials",
        "a3 NO LOGIN failed: invalid credentials",
        "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
    };
    for (const char* line : ordinary) EXPECT_EQ(shell::mask_secrets(line), line);
}
