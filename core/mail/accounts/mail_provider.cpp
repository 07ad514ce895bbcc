/*
 * Maps provider kinds to their stored names and back; the two functions must keep the same
 * spellings, or a saved account would read back as Demo.
 */
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::mail {

MailProvider mail_provider_from_text(std::string_view text) {
    if (text == "gmail") return MailProvider::Gmail;
    if (text == "yandex") return MailProvider::Yandex;
    if (text == "mailru") return MailProvider::Mailru;
    if (text == "custom") return MailProvider::Custom;
    // The comparison is exact, so "Gmail" with a capital also ends here.
    return MailProvider::Demo;
}

std::string_view mail_provider_name(MailProvider provider) {
    switch (provider) {
        case MailProvider::Gmail: return "gmail";
        case MailProvider::Yandex: return "yandex";
        case MailProvider::Mailru: return "mailru";
        case MailProvider::Custom: return "custom";
        case MailProvider::Demo: return "demo";
    }
    // Reached only by a value outside the enumerators.
    return "demo";
}

}  // namespace vrk::mail
