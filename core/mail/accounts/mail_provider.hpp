// The kind of mail service an account lives on, as stored in accounts.provider
// and shown by the front end. Which servers and limits each kind implies is
// the business of the account code, not of this file.
#pragma once

#include <string_view>

namespace vrk::mail {

enum class MailProvider { Gmail, Yandex, Mailru, Custom, Demo };

// The stored text "gmail", "yandex", "mailru" or "custom" gives that kind;
// anything else, "demo" included, gives Demo.
MailProvider mail_provider_from_text(std::string_view text);

// The name stored and sent to the front end: "gmail" … "demo".
std::string_view mail_provider_name(MailProvider provider);

}  // namespace vrk::mail
