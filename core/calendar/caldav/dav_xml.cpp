#include "core/calendar/caldav/dav_xml.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/text/pattern.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"
#include "core/text/xml_entities.hpp"

namespace vrk::calendar::caldav {
namespace {

// The pattern of one element name, compiled on first use and kept: the same
// few names are read from every block of every answer.
const text::Pattern* element_pattern(std::string_view name) {
    static std::mutex mu;
    static std::map<std::string, std::unique_ptr<text::Pattern>, std::less<>> patterns;
    std::lock_guard lock(mu);
    if (auto found = patterns.find(name); found != patterns.end()) return found->second.get();
    std::unique_ptr<text::Pattern> compiled;
    try {
        const std::string n(name);
        compiled = std::make_unique<text::Pattern>("(?s)<(?:[\\w-]+:)?" + n +
                                                   "\\b[^>]*>(.*?)</(?:[\\w-]+:)?" + n + ">");
    } catch (const std::logic_error&) {
        // A name that is no pattern finds nothing; it is remembered as such.
    }
    return patterns.emplace(std::string(name), std::move(compiled)).first->second.get();
}

}  // namespace

std::vector<DavResponseBlock> dav_response_blocks(std::string_view multistatus) {
    static const text::Pattern response(
        "(?s)<(?:[\\w-]+:)?response\\b[^>]*>(.*?)</(?:[\\w-]+:)?response>");
    std::vector<DavResponseBlock> blocks;
    std::size_t from = 0;
    while (from < multistatus.size()) {
        const std::string_view rest = multistatus.substr(from);
        const auto match = response.first_match(rest);
        if (!match) break;
        const std::string_view inner = match->group(rest, 1).value_or(std::string_view{});
        if (auto href = xml_tag_text(inner, "href"))
            blocks.push_back({std::move(*href), std::string(inner)});
        from += match->end();
    }
    return blocks;
}

std::optional<std::string> xml_tag_text(std::string_view text, std::string_view name) {
    const text::Pattern* pattern = element_pattern(name);
    if (!pattern) return std::nullopt;
    const auto match = pattern->first_match(text);
    if (!match) return std::nullopt;
    std::string_view inner = text::trim(match->group(text, 1).value_or(std::string_view{}));
    if (inner.size() >= 12 && inner.starts_with("<![CDATA[") && inner.ends_with("]]>"))
        inner = inner.substr(9, inner.size() - 12);
    // Servers escape the carriage returns of calendar data, which no other
    // character reference in these answers stands for.
    std::string value = text::replace_all(inner, "&#13;", "\r");
    value = text::replace_all(value, "&#xD;", "\r");
    return text::xml_unescape(value);
}

std::optional<std::string> element_href(std::string_view text, std::string_view name) {
    const auto element = xml_tag_text(text, name);
    if (!element) return std::nullopt;
    return xml_tag_text(*element, "href");
}

}  // namespace vrk::calendar::caldav
