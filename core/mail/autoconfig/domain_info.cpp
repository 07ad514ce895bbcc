/*
 * Classifies an address in steps from cheap to costly: the fixed consumer table, then the MX
 * hosts, then the built-in provider table. mail_domain_info returns as soon as one of the first
 * two names a provider. Otherwise the provider is "custom", and the built-in table only adds a
 * service name and the password flag. The chat service lookup runs beside the MX lookup, and its
 * answer is kept whichever later step decides.
 */
#include "core/mail/autoconfig/domain_info.hpp"

#include <array>
#include <future>
#include <utility>

#include "core/dns/chat_service.hpp"
#include "core/dns/mail_exchangers.hpp"
#include "core/json/writer.hpp"
#include "core/mail/autoconfig/isp_table.hpp"
#include "core/mail/autoconfig/mail_address.hpp"

namespace vrk::mail {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kConsumerDomains = {{
    {"gmail.com", "gmail"},
    {"googlemail.com", "gmail"},
    {"ya.ru", "yandex"},
    {"yandex.ru", "yandex"},
    {"yandex.by", "yandex"},
    {"yandex.kz", "yandex"},
    {"yandex.com", "yandex"},
    {"mail.ru", "mailru"},
    {"inbox.ru", "mailru"},
    {"list.ru", "mailru"},
    {"bk.ru", "mailru"},
    {"internet.ru", "mailru"},
}};

}  // namespace

void write_json(json::Writer& w, const DomainInfo& info) {
    w.begin_object()
        .field("provider", info.provider)
        .field("source", info.source)
        .field("mx", info.mx)
        .field("vorna", info.vorna)
        .field("service", info.service)
        .field("password", info.password)
        .end_object();
}

std::optional<std::string> consumer_domain_provider(std::string_view domain) {
    for (const auto& [known, provider] : kConsumerDomains)
        if (domain == known) return std::string(provider);
    return std::nullopt;
}

Result<DomainInfo> mail_domain_info(std::string_view address, const dns::LookupSettings& settings) {
    const auto domain = email_domain_lower(address);
    if (!domain) return CoreError::auth("адрес без домена");
    DomainInfo info;
    if (auto provider = consumer_domain_provider(*domain)) {
        info.provider = std::move(*provider);
        info.source = "domain";
        return info;
    }

    // Both lookups wait on the network; neither needs the other's answer.
    auto service = std::async(std::launch::async, [text = std::string(address), &settings] {
        // Borrowing settings by reference works because a future from std::async waits in its
        // destructor, so the task cannot outlive this call even if lookup_mx throws.
        return dns::discover_chat_service(text, settings);
    });
    info.mx = dns::lookup_mx(*domain, settings);
    info.vorna = service.get().value_or("");

    if (auto provider = dns::provider_from_mx(info.mx)) {
        info.provider = std::move(*provider);
        info.source = "mx";
        return info;
    }
    info.provider = "custom";
    auto known = known_domain_servers(address);
    // The address's own domain goes first; the MX hosts are tried only when the table does not
    // know it, which finds the provider behind a domain hosted elsewhere.
    if (!known) known = servers_from_mx(address, info.mx);
    if (known) {
        info.source = "ispdb";
        info.service = std::move(known->name);
        info.password = known->password;
    }
    return info;
}

}  // namespace vrk::mail
