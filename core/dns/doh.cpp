/*
 * Asks DNS-over-HTTPS endpoints in their configured order for one record type and returns the data
 * strings of the first that has some. An unreachable endpoint, a body that does not parse and an
 * empty answer are treated alike: the next endpoint is tried, and an empty list means that none
 * helped.
 */
#include "core/dns/doh.hpp"

#include "core/json/strict_parse.hpp"
#include "core/text/percent_encoding.hpp"

namespace vrk::dns {
namespace {

std::vector<std::string> answer_data(const std::string& body, int type_code) {
    std::vector<std::string> data;
    auto parsed = json::parse_strict(body);
    if (!parsed || !parsed->is_object()) return data;
    const auto answer = parsed->find("Answer");
    if (answer == parsed->end() || !answer->is_array()) return data;
    for (const auto& entry : *answer) {
        if (!entry.is_object()) continue;
        const auto type = entry.find("type");
        const auto text = entry.find("data");
        // An answer may list other records beside the wanted ones, such as the CNAME that led to
        // them, so entries are filtered by type number.
        if (type == entry.end() || !type->is_number_integer() || type->get<long long>() != type_code) continue;
        if (text == entry.end() || !text->is_string()) continue;
        data.push_back(text->get<std::string>());
    }
    return data;
}

}  // namespace

std::vector<std::string> doh_lookup(std::string_view name, std::string_view record_type,
                                    const LookupSettings& settings) {
    while (name.ends_with('.')) name.remove_suffix(1);
    // DNS numbers MX as 15 and TXT as 16. Whatever is not "MX" is matched as 16, so another record
    // type would need its own number here.
    const int type_code = record_type == "MX" ? 15 : 16;
    const std::string query = "?name=" + text::percent_encode(name) + "&type=" + text::percent_encode(record_type);
    for (const auto& endpoint : settings.doh_endpoints) {
        // The status is not looked at: some resolvers answer errors with a usable body.
        const auto answer =
            web_get(endpoint + query, {"accept: application/dns-json"}, settings.doh_timeout, settings.web);
        if (!answer) continue;
        auto data = answer_data(answer->body, type_code);
        if (!data.empty()) return data;
    }
    return {};
}

}  // namespace vrk::dns
