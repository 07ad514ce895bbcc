// Compact JSON writing of records: keys in the order the caller gives them, no
// white space between tokens, and only the quotation mark, the reverse solidus
// and control characters escaped, so stored JSON stays searchable as plain text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrk::json {

// Appends `s` as a JSON string literal.
void append_string(std::string& out, std::string_view s);

class Writer {
public:
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view k);

    Writer& value(std::string_view s);
    Writer& value(const char* s) { return value(std::string_view(s)); }
    Writer& value(const std::string& s) { return value(std::string_view(s)); }
    Writer& value(std::int64_t n);
    Writer& value(int n) { return value(static_cast<std::int64_t>(n)); }
    Writer& value(bool b);
    Writer& null();
    Writer& value(const std::pair<std::string, std::string>& pair);
    template <class T>
    Writer& value(const std::vector<T>& items) {
        begin_array();
        for (const auto& item : items) value(item);
        return end_array();
    }

    // key and value together
    template <class T>
    Writer& field(std::string_view k, const T& v) {
        key(k);
        return value(v);
    }

    std::string take() { return std::move(out_); }

private:
    void separate();

    std::string out_;
    std::vector<bool> first_in_container_;
    bool after_key_ = false;
};

}  // namespace vrk::json
