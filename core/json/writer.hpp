// Compact JSON writing: records field by field with keys in declared order, no
// white space between tokens, and only the quotation mark, the reverse solidus
// and control characters escaped (Cyrillic and "/" stay raw), so stored JSON
// stays searchable as plain text. This is also the one encoding of command answers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::json {

// Appends `s` as a JSON string literal.
void append_string(std::string& out, std::string_view s);

class Writer;

// A type with a JSON form of its own provides `void write_json(Writer&, const T&)`
// next to it, found by argument-dependent lookup.
template <class T>
concept WritesItself = requires(Writer& w, const T& v) { write_json(w, v); };

class Writer {
public:
    Writer() { out_.reserve(128); }

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view k);

    Writer& value(std::string_view s);
    Writer& value(const char* s) { return value(std::string_view(s)); }
    Writer& value(const std::string& s) { return value(std::string_view(s)); }
    Writer& value(bool b);
    Writer& value(double d);  // shortest form that reads back; not finite → null
    Writer& null();
    // A value built at run time: object keys in ascending byte order at every depth.
    Writer& value(const Value& v);

    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Writer& value(T n) {
        separate();
        out_ += std::to_string(n);
        return *this;
    }
    template <class T>
    Writer& value(const std::optional<T>& v) {
        return v ? value(*v) : null();
    }
    template <class A, class B>
    Writer& value(const std::pair<A, B>& pair) {
        begin_array();
        value(pair.first);
        value(pair.second);
        return end_array();
    }
    template <class T>
    Writer& value(const std::vector<T>& items) {
        begin_array();
        for (const auto& item : items) value(item);
        return end_array();
    }
    template <class T>
    Writer& value(const std::map<std::string, T>& items) {
        begin_object();
        for (const auto& [k, v] : items) field(k, v);
        return end_object();
    }
    template <WritesItself T>
    Writer& value(const T& record) {
        write_json(*this, record);
        return *this;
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

// The compact JSON text of any writable value (a record, a list, a run-time value).
template <class T>
std::string to_json_text(const T& v) {
    Writer w;
    w.value(v);
    return w.take();
}

}  // namespace vrk::json
