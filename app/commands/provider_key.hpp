// A command argument naming a mail provider kind: exactly "gmail", "yandex",
// "mailru", "custom" or "demo"; any other text fails the call's decoding.
#pragma once

#include <string>

#include "core/json/strict_parse.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::commands {

struct ProviderKey {
    mail::MailProvider kind = mail::MailProvider::Demo;
};

bool read_value(const json::Value& v, ProviderKey& out, std::string& error);

}  // namespace vrk::commands
