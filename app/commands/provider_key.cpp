/*
 * Decodes a provider name by comparing it with the name of each listed kind, so one array serves
 * both the matching and the error text.
 */
#include "app/commands/provider_key.hpp"

#include <array>

#include "core/json/record_reader.hpp"

namespace vrk::commands {

bool read_value(const json::Value& v, ProviderKey& out, std::string& error) {
    static constexpr std::array kKinds = {mail::MailProvider::Gmail, mail::MailProvider::Yandex,
                                          mail::MailProvider::Mailru, mail::MailProvider::Custom,
                                          mail::MailProvider::Demo};
    if (!v.is_string()) {
        error = json::invalid_type(v, "enum MailProvider");
        return false;
    }
    const auto& text = v.get_ref<const std::string&>();
    // Matching is exact, so "Gmail" fails. A kind missing from kKinds can be neither chosen nor
    // offered in the error; out changes only on a match.
    for (auto kind : kKinds) {
        if (mail::mail_provider_name(kind) == text) {
            out.kind = kind;
            return true;
        }
    }
    error = "unknown variant `" + text + "`, expected one of ";
    // Only the first name goes without a comma: `gmail`, `yandex` and so on.
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        error += (i ? ", `" : "`") + std::string(mail::mail_provider_name(kKinds[i])) + "`";
    return false;
}

}  // namespace vrk::commands
