/*
 * Finds the hosts that take mail for a domain and maps such a list to a provider key. Records from
 * the name servers, or failing those the texts from DNS over HTTPS, are brought to one candidate
 * form and pass through the same sort. The suffix rules compare byte for byte, so provider_from_mx
 * relies on the lower-case, dot-free names that lookup_mx produces.
 */
#include "core/dns/mail_exchangers.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/dns/doh.hpp"
#include "core/text/unicode.hpp"

namespace vrk::dns {
namespace {

struct Candidate {
    std::uint16_t preference = 0;
    std::string host;
};

// A target of "." becomes an empty string, which is still kept as a candidate.
std::string clean_host(std::string_view host) {
    while (host.ends_with('.')) host.remove_suffix(1);
    return text::to_lower(host);
}

std::vector<std::string> best_first(std::vector<Candidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.preference != b.preference) return a.preference < b.preference;
        return a.host < b.host;
    });
    std::vector<std::string> hosts;
    for (auto& c : candidates) hosts.push_back(std::move(c.host));
    return hosts;
}

// "10 mx.example.org." → (10, "mx.example.org"); an unreadable preference
// counts as 10, a datum without a blank is skipped.
std::optional<Candidate> read_doh_mx(std::string_view datum) {
    datum = text::trim(datum);
    const std::size_t blank = datum.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view number = datum.substr(0, blank);
    // from_chars accepts no plus sign, so it is dropped first: "+5" reads as 5. "65536" overflows
    // 16 bits and "10x" leaves text unread, so both keep the 10.
    if (number.starts_with('+')) number.remove_prefix(1);
    std::uint16_t preference = 10;
    std::uint16_t parsed = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (!number.empty() && error == std::errc{} && end == number.data() + number.size()) preference = parsed;
    return Candidate{preference, clean_host(text::trim(datum.substr(blank + 1)))};
}

struct ProviderRule {
    std::string_view provider;
    std::string_view suffix;
};

// Tried in order for each host; a bare provider domain does not match.
constexpr std::array<ProviderRule, 7> kProviderRules = {{
    {"yandex", ".yandex.net"},
    {"yandex", ".yandex.ru"},
    {"gmail", ".google.com"},
    {"gmail", ".googlemail.com"},
    {"mailru", ".mail.ru"},
    {"mailru", ".vk.com"},
    {"mailru", ".vkteams.com"},
}};

}  // namespace

std::vector<std::string> lookup_mx(std::string_view domain, const LookupSettings& settings) {
    std::vector<Candidate> candidates;
    for (auto& record : dns_resolver(settings.resolver).mx(domain, settings.dns_deadline)) {
        candidates.push_back({record.preference, clean_host(record.host)});
    }
    // A single record is enough to skip DNS over HTTPS; answers of the two sources are not mixed.
    if (!candidates.empty()) return best_first(std::move(candidates));
    for (const auto& datum : doh_lookup(domain, "MX", settings)) {
        if (auto candidate = read_doh_mx(datum)) candidates.push_back(std::move(*candidate));
    }
    return best_first(std::move(candidates));
}

// The order of hosts outranks the order of rules: a later host is looked at only when no rule fits
// the earlier ones.
std::optional<std::string> provider_from_mx(const std::vector<std::string>& hosts) {
    for (const auto& host : hosts) {
        for (const auto& rule : kProviderRules) {
            if (host.ends_with(rule.suffix)) return std::string(rule.provider);
        }
    }
    return std::nullopt;
}

}  // namespace vrk::dns
