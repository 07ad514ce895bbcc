/*
 * Finds a domain's chat service by trying sources from the most direct to the last resort, and
 * returns the first URL that passes the acceptance check. TXT texts from the resolver or from DNS
 * over HTTPS go through the same field parser, while well-known documents are read as JSON with a
 * "service" string. A source that fails or holds nothing usable just leads to the next one.
 */
#include "core/dns/chat_service.hpp"

#include "core/dns/doh.hpp"
#include "core/json/strict_parse.hpp"
#include "core/text/unicode.hpp"

namespace vrk::dns {
namespace {

std::string without_trailing_slashes(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    return std::string(url);
}

bool is_version_tag(std::string_view value) {
    if (value.size() != 6) return false;
    return text::to_lower(value) == "vorna1";  // only ASCII letters can match
}

std::optional<std::string> well_known_service(const std::string& domain, const LookupSettings& settings) {
    for (const char* name : {"vorna", "vorna-chat"}) {
        const auto answer =
            web_get("https://" + domain + "/.well-known/" + name, {}, settings.well_known_timeout, settings.web);
        if (!answer) continue;
        // Some servers answer the document with an error status; the body decides.
        auto parsed = json::parse_strict(answer->body);
        // A missing document, a wrong shape or a refused URL moves on to the second name instead
        // of ending the search.
        if (!parsed || !parsed->is_object()) continue;
        const auto service = parsed->find("service");
        if (service == parsed->end() || !service->is_string()) continue;
        std::string url = without_trailing_slashes(service->get<std::string>());
        if (is_acceptable_url(url, settings.web)) return url;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> txt_record_fields(std::string_view text, const WebAccess& access) {
    bool version_ok = false;
    std::optional<std::string> url;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find(';', start);
        // The last part has no ";" after it and runs to the end of the text. A text ending in ";"
        // has an empty last part, which holds no "=" and so rejects the whole text.
        const std::string_view part = text.substr(start, cut == std::string_view::npos ? cut : cut - start);
        // Only the first "=" separates, so a URL may contain more of them.
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string key = text::to_lower(text::trim(part.substr(0, equals)));
        const std::string_view value = text::trim(part.substr(equals + 1));
        if (key == "v") version_ok = is_version_tag(value);
        else if (key == "url") url = without_trailing_slashes(value);
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    // Checked after the loop because a later "v" or "url" replaces an earlier one.
    if (!version_ok || !url || !is_acceptable_url(*url, access)) return std::nullopt;
    return url;
}

std::string txt_unquote(std::string_view datum) {
    datum = text::trim(datum);
    if (!datum.starts_with('"')) return std::string(datum);
    std::string joined;
    std::size_t piece = 0;  // pieces between double quotes, counted from 0
    std::size_t start = 0;
    for (;;) {
        const std::size_t quote = datum.find('"', start);
        const std::string_view text = datum.substr(start, quote == std::string_view::npos ? quote : quote - start);
        // Odd pieces lie inside quotes. "a" "b" splits into nothing, a, a space, b and nothing;
        // pieces 1 and 3 are joined to ab.
        if (piece % 2 == 1) joined += text;
        if (quote == std::string_view::npos) break;
        start = quote + 1;
        ++piece;
    }
    return joined;
}

std::optional<std::string> discover_chat_service(std::string_view address, const LookupSettings& settings) {
    const std::string_view trimmed = text::trim(address);
    const std::size_t at = trimmed.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view domain_text = trimmed.substr(at + 1);
    while (domain_text.ends_with('>')) domain_text.remove_suffix(1);
    const std::string domain = text::to_lower(domain_text);

    std::vector<std::string> texts = dns_resolver(settings.resolver).txt("_vorna." + domain, settings.dns_deadline);
    // DNS over HTTPS is asked only when the resolver gave no texts at all; texts that do not parse
    // lead straight to the well-known documents.
    if (texts.empty()) {
        for (const auto& datum : doh_lookup("_vorna." + domain, "TXT", settings)) texts.push_back(txt_unquote(datum));
    }
    for (const auto& text : texts) {
        if (auto url = txt_record_fields(text, settings.web)) return url;
    }
    return well_known_service(domain, settings);
}

}  // namespace vrk::dns
