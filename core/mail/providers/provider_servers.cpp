#include "core/mail/providers/provider_servers.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// `lock` guards `servers`: lookups share it, changes hold it alone.
struct CustomServerTable {
    std::shared_mutex lock;
    std::map<std::string, Servers> servers;
};

CustomServerTable& custom_server_table() {
    static CustomServerTable table;
    return table;
}

std::string normal_address(std::string_view address) { return text::to_lower(text::trim(address)); }

// The providers' public endpoints; all of them speak TLS from the first byte.
Servers builtin(std::string_view imap, std::string_view smtp, std::string_view caldav) {
    // 993 is IMAP over TLS and 465 is SMTP over TLS. An empty calendar address means none is
    // given.
    return Servers{std::string(imap), 993, std::string(smtp), 465, std::string(caldav)};
}

}  // namespace

std::optional<Servers> provider_servers(MailProvider provider, std::string_view address) {
    switch (provider) {
        case MailProvider::Gmail: return builtin("imap.gmail.com", "smtp.gmail.com", "");
        case MailProvider::Yandex: return builtin("imap.yandex.ru", "smtp.yandex.ru", "https://caldav.yandex.ru");
        case MailProvider::Mailru: return builtin("imap.mail.ru", "smtp.mail.ru", "https://calendar.mail.ru");
        case MailProvider::Custom: {
            auto& table = custom_server_table();
            // The lock is held until the return value has been copied, so no reference into the
            // map leaves this function.
            std::shared_lock read(table.lock);
            const auto found = table.servers.find(normal_address(address));
            if (found == table.servers.end()) return std::nullopt;
            return found->second;
        }
        case MailProvider::Demo: return std::nullopt;
    }
    return std::nullopt;
}

void set_custom_servers(std::string_view address, const Servers& servers) {
    // The normalised copy and the key are made before the lock is taken, which keeps the exclusive
    // section down to the map change.
    Servers normal = servers.normalized();
    std::string key = normal_address(address);
    auto& table = custom_server_table();
    std::unique_lock write(table.lock);
    table.servers.insert_or_assign(std::move(key), std::move(normal));
}

void remove_custom_servers(std::string_view address) {
    std::string key = normal_address(address);
    auto& table = custom_server_table();
    std::unique_lock write(table.lock);
    table.servers.erase(key);
}

}  // namespace vrk::mail
