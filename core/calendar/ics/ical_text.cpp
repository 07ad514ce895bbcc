#include "core/calendar/ics/ical_text.hpp"

#include "core/text/unicode.hpp"

namespace vrk::calendar {

std::string ical_unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out.push_back(c);
            continue;
        }
        const char next = value[++i];
        if (next == 'n' || next == 'N')
            out.push_back('\n');
        else if (next == ',' || next == ';' || next == '\\')
            out.push_back(next);
        else {
            out.push_back('\\');
            out.push_back(next);
        }
    }
    return out;
}

std::string strip_mailto(std::string_view value) {
    std::string_view rest = text::trim(value);
    for (std::string_view scheme : {std::string_view("mailto:"), std::string_view("MAILTO:")})
        while (rest.substr(0, scheme.size()) == scheme) rest.remove_prefix(scheme.size());
    return text::to_lower(rest);
}

}  // namespace vrk::calendar
