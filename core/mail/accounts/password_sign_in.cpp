/*
 * Prepares a typed password for sign-in and rewords the error when the server refuses it. The
 * provider decides both how much white space is removed and which advice follows the refusal; the
 * refusal itself is recognised from the error's wording alone.
 */
#include "core/mail/accounts/password_sign_in.hpp"

#include <algorithm>
#include <array>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// The text is appended to the refusal sentence; for Demo it is empty, so that sentence stands
// alone.
std::string_view provider_hint(MailProvider provider) {
    switch (provider) {
        case MailProvider::Gmail:
            return "Для Gmail нужен пароль приложения (16 букв): https://myaccount.google.com → Безопасность → "
                   "Двухэтапная аутентификация → Пароли приложений. Обычный пароль от аккаунта не подойдёт.";
        case MailProvider::Yandex:
            return "Нужен пароль приложения: Яндекс ID → Безопасность → Пароли приложений → Почта; в настройках "
                   "почты должен быть включён доступ по IMAP.";
        case MailProvider::Mailru:
            return "Нужен пароль для внешнего приложения: Настройки → Безопасность → Пароли для внешних приложений.";
        case MailProvider::Custom:
            return "Проверьте адрес и пароль ящика; если пароль верный — серверы почты (их сообщит администратор).";
        case MailProvider::Demo: return "";
    }
    return "";
}

// Servers word a refused login in many ways; these are the ones seen.
bool names_refused_login(const std::string& lowered) {
    // The markers are lower-case, so the caller must lower the text first.
    constexpr std::array<std::string_view, 4> kMarkers = {"authenticationfailed", "invalid credentials",
                                                          "authentication failed", "login failed"};
    const auto has = [&](std::string_view m) { return lowered.find(m) != std::string::npos; };
    // The pair catches other wordings: "auth command failed" matches, "connection failed" does
    // not, as it lacks "auth".
    return std::any_of(kMarkers.begin(), kMarkers.end(), has) || (has("auth") && has("fail"));
}

}  // namespace

std::string clean_password(MailProvider provider, std::string_view typed, bool adding) {
    // " my pass " becomes "my pass" here, whereas "abcd efgh" on the path below becomes
    // "abcdefgh".
    if (adding && provider == MailProvider::Custom) return std::string(text::trim(typed));
    return text::remove_white_space(typed);
}

CoreError classify_login_error(MailProvider provider, CoreError error) {
    // Lower-casing affects only the text being searched; an unrecognised error goes back with its
    // own wording.
    if (!names_refused_login(text::to_lower(error.text()))) return error;
    // The server's wording is replaced, not appended.
    return CoreError::auth("Сервер не принял адрес или пароль. " + std::string(provider_hint(provider)));
}

}  // namespace vrk::mail
