/*
 * Converts property values between their written and plain forms. ical_escape and ical_unescape
 * are counterparts for text, strip_mailto reduces an address to a comparable form, and
 * ical_name_parameter relies on ical_one_line to keep a name within its line.
 */
#include "core/calendar/ics/ical_text.hpp"

#include "core/text/unicode.hpp"

namespace vrk::calendar {

std::string ical_unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != '\\' || i + 1 == value.size()) {
            out.push_back(c);
            continue;
        }
        // Consumes the escaped character as well, so in \\n the second backslash is used up and
        // the n stays a letter.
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

std::string ical_escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else {
            if (c == ',' || c == ';') out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

std::string ical_one_line(std::string_view value) {
    std::string out;
    for (const char c : value)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

std::string ical_name_parameter(std::string_view name) {
    if (name.empty()) return {};
    std::string out = ";CN=\"";
    // A double quote inside the name would end the quoted value early.
    for (const char c : ical_one_line(name))
        if (c != '"') out.push_back(c);
    return out + "\"";
}

}  // namespace vrk::calendar
