/*
 * Builds JSON text by appending tokens to one string as the calls arrive. Values, keys and opening
 * brackets first pass through separate(), which decides on the comma from a stack with one
 * first-element mark per open container and a flag set by key(). Calls must come in JSON order,
 * with a key before each object member and one end for each begin, since nothing here checks it.
 */
#include "core/json/writer.hpp"

#include <charconv>
#include <cmath>

#include "core/text/unicode.hpp"

namespace vrk::json {

void append_string(std::string& out, std::string_view s) {
    // Text from broken letters or old rows may hold malformed UTF-8; the JSON we
    // hand out must stay readable, so such bytes become U+FFFD.
    if (!text::is_valid_utf8(s)) {
        // The repaired copy goes through the same check again, so this ends only because repaired
        // text is valid.
        append_string(out, text::repair_utf8(s));
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        // Where char is signed, bytes of multi-byte letters are negative and would pass the test
        // for control characters below.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

// In [1,2] the first value finds the mark true and only clears it; the second finds it false and
// writes the comma. After a key the comma question is already settled, so the flag is just used
// up.
void Writer::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_in_container_.empty()) {
        if (!first_in_container_.back()) out_.push_back(',');
        first_in_container_.back() = false;
    }
}

Writer& Writer::begin_object() {
    separate();
    out_.push_back('{');
    // Pushed after separate(), which must update the mark of the enclosing container, not of this
    // one.
    first_in_container_.push_back(true);
    return *this;
}

Writer& Writer::end_object() {
    out_.push_back('}');
    first_in_container_.pop_back();
    return *this;
}

Writer& Writer::begin_array() {
    separate();
    out_.push_back('[');
    first_in_container_.push_back(true);
    return *this;
}

Writer& Writer::end_array() {
    out_.push_back(']');
    first_in_container_.pop_back();
    return *this;
}

Writer& Writer::key(std::string_view k) {
    separate();
    append_string(out_, k);
    out_.push_back(':');
    after_key_ = true;
    return *this;
}

Writer& Writer::value(std::string_view s) {
    separate();
    append_string(out_, s);
    return *this;
}

Writer& Writer::value(double d) {
    // Must return before separate(), because null() calls it too and a second call would add a
    // stray comma.
    if (!std::isfinite(d)) return null();
    separate();
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    out_ += text;
    // Keep a whole-valued fraction a fraction when read back.
    if (text.find_first_of(".eE") == std::string_view::npos && text != "inf") out_ += ".0";
    return *this;
}

Writer& Writer::value(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return null();
        case Value::value_t::boolean: return value(v.get<bool>());
        case Value::value_t::string: return value(v.get_ref<const std::string&>());
        case Value::value_t::number_integer: return value(v.get<std::int64_t>());
        case Value::value_t::number_unsigned: return value(v.get<std::uint64_t>());
        case Value::value_t::number_float: return value(v.get<double>());
        case Value::value_t::array:
            begin_array();
            for (const auto& item : v) value(item);
            return end_array();
        case Value::value_t::object:
            begin_object();  // nlohmann's objects are already in ascending key order
            for (auto it = v.begin(); it != v.end(); ++it) field(it.key(), it.value());
            return end_object();
        default: return null();
    }
}

Writer& Writer::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    separate();
    out_ += "null";
    return *this;
}


}  // namespace vrk::json
