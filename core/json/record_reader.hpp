// Reading records from parsed JSON, in their object form (keys compared exactly,
// unknown keys skipped) or their positional array form (fields in declared
// order). Errors say what was found and what was expected, naming records by
// their decoding name ("struct Signature", "struct FwdTarget with 3 elements").
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {

class RecordReader;

// While one is open on a thread, the readers below note the value at which a
// reading first failed (the innermost one, since inner values fail first), so
// that a record read from a text can say where in the text it failed. Readers
// of values that came from no text open none, and their failures say no place.
class FailureSite {
public:
    FailureSite();
    ~FailureSite();
    FailureSite(const FailureSite&) = delete;
    FailureSite& operator=(const FailureSite&) = delete;

    // The first value noted since this site was opened, or none.
    const Value* value() const { return value_; }

    // Notes `v` on the thread's open site unless it has a value already.
    static void note(const Value& v);

private:
    FailureSite* outer_;
    const Value* value_ = nullptr;
};

// A record type: it has a decoding name and reads its fields in declared order.
template <class T>
concept Record = requires(T t, RecordReader& r) {
    { T::kDecodingName } -> std::convertible_to<std::string_view>;
    t.read(r);
};

// How a JSON value is shown in an error: `string "x"`, `integer 5`, `map` …
std::string describe(const Value& v);
std::string invalid_type(const Value& found, std::string_view expected);

// Reading one value of a field type. On failure `error` holds the whole message.
bool read_value(const Value& v, std::string& out, std::string& error);
bool read_value(const Value& v, bool& out, std::string& error);
bool read_value(const Value& v, std::int64_t& out, std::string& error);
bool read_value(const Value& v, std::uint64_t& out, std::string& error);
bool read_value(const Value& v, std::uint32_t& out, std::string& error);
bool read_value(const Value& v, std::uint16_t& out, std::string& error);
bool read_value(const Value& v, double& out, std::string& error);
bool read_value(const Value& v, Value& out, std::string& error);
bool read_value(const Value& v, std::pair<std::string, std::string>& out, std::string& error);

// A machine-word index ("usize" in errors).
struct Index {
    std::uint64_t value = 0;
    bool operator==(const Index&) const = default;
};
bool read_value(const Value& v, Index& out, std::string& error);

template <class T>
bool read_value(const Value& v, std::vector<T>& out, std::string& error);
template <class T>
bool read_value(const Value& v, std::optional<T>& out, std::string& error);
template <class T>
bool read_value(const Value& v, std::map<std::string, T>& out, std::string& error);
template <Record T>
bool read_value(const Value& v, T& out, std::string& error);

class RecordReader {
public:
    // `expected` is how the record is named in errors: "struct Event", or
    // "struct variant GatewayConfig::Anthropic" for a variant of a tagged choice.
    RecordReader(const Value& value, std::string expected);

    // A field that must be there.
    template <class T>
    RecordReader& required(std::string_view key, T& out) {
        take({key}, Presence::Required, [&](const Value& v, std::string& e) { return read_value(v, out, e); });
        return *this;
    }
    // An optional field: a missing key or null is absent; in the array form the
    // element must still be there.
    template <class T>
    RecordReader& optional(std::string_view key, std::optional<T>& out) {
        take({key}, Presence::Optional, [&](const Value& v, std::string& e) { return read_value(v, out, e); });
        return *this;
    }
    // A field that keeps the value `out` already holds when it is missing (null
    // is not missing: it must have the field's type).
    template <class T>
    RecordReader& defaulted(std::string_view key, T& out) {
        take({key}, Presence::Defaulted, [&](const Value& v, std::string& e) { return read_value(v, out, e); });
        return *this;
    }
    // The same under two keys that count as one (a second spelling accepted).
    template <class T>
    RecordReader& defaulted(std::initializer_list<std::string_view> keys, T& out) {
        take(keys, Presence::Defaulted, [&](const Value& v, std::string& e) { return read_value(v, out, e); });
        return *this;
    }

    const Value& value() const { return value_; }

    // Ends the reading and gives the first failure, if any.
    Status finish();

private:
    enum class Presence { Required, Optional, Defaulted };
    template <class F>
    void take(std::initializer_list<std::string_view> keys, Presence presence, F&& read);
    void fail(std::string message);

    const Value& value_;
    std::string expected_;
    std::size_t fields_ = 0;
    std::optional<std::size_t> short_array_;  // the array ended before a field without default
    std::optional<std::string> error_;
};

template <class F>
void RecordReader::take(std::initializer_list<std::string_view> keys, Presence presence, F&& read) {
    const std::size_t at = fields_++;
    if (error_ || short_array_) return;
    const Value* field = nullptr;
    if (value_.is_array()) {
        if (at < value_.size()) field = &value_[at];
        else if (presence != Presence::Defaulted) short_array_ = value_.size();
    } else if (value_.is_object()) {
        for (auto key : keys) {
            auto it = value_.find(key);
            if (it == value_.end()) continue;
            if (field) return fail("duplicate field `" + std::string(key) + "`");
            field = &*it;
        }
        if (!field && presence == Presence::Required) return fail("missing field `" + std::string(*keys.begin()) + "`");
    }
    if (!field) return;
    std::string error;
    if (!read(*field, error)) {
        FailureSite::note(*field);
        fail(error + " at `" + std::string(*keys.begin()) + "`");
    }
}

// ---- containers and nested records -----------------------------------------

template <class T>
bool read_value(const Value& v, std::vector<T>& out, std::string& error) {
    if (!v.is_array()) {
        error = invalid_type(v, "a sequence");
        return false;
    }
    std::vector<T> items(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!read_value(v[i], items[i], error)) {
            FailureSite::note(v[i]);
            return false;
        }
    }
    out = std::move(items);
    return true;
}

template <class T>
bool read_value(const Value& v, std::optional<T>& out, std::string& error) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    T inner{};
    if (!read_value(v, inner, error)) return false;
    out = std::move(inner);
    return true;
}

template <class T>
bool read_value(const Value& v, std::map<std::string, T>& out, std::string& error) {
    if (!v.is_object()) {
        error = invalid_type(v, "a map");
        return false;
    }
    std::map<std::string, T> items;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!read_value(it.value(), items[it.key()], error)) {
            FailureSite::note(it.value());
            return false;
        }
    }
    out = std::move(items);
    return true;
}

template <Record T>
bool read_value(const Value& v, T& out, std::string& error) {
    T record{};
    RecordReader reader(v, "struct " + std::string(T::kDecodingName));
    record.read(reader);
    auto status = reader.finish();
    if (!status) {
        error = status.error().detail();
        return false;
    }
    out = std::move(record);
    return true;
}

// Reads anything readable (a record, a list of records, an optional one…)
// from a parsed value; errors are CoreError::Json.
template <class T>
Result<T> read_json(const Value& value) {
    T out{};
    std::string error;
    if (!read_value(value, out, error)) {
        FailureSite::note(value);
        return CoreError::json(error);
    }
    return out;
}

// Parses `text` strictly and reads a T from it. A failure of either step ends
// with " at line L column C": for a record, the place just after the value the
// reading failed at (a field's value, or the whole record when a field is
// missing or an array has too few or too many elements).
template <class T>
Result<T> read_json(std::string_view text) {
    VRK_TRY_ASSIGN(Value value, parse_strict(text));
    FailureSite site;
    auto read = read_json<T>(value);
    if (!read) return CoreError::json(read.error().detail() + place_of_value(text, value, site.value()));
    return read;
}

// The same for one record.
template <Record T>
Result<T> read_record(const Value& value) {
    return read_json<T>(value);
}

template <Record T>
Result<T> read_record(std::string_view text) {
    return read_json<T>(text);
}

// A choice without data, read from its name: a string, or an object whose one
// key is the name and whose value is null. Any other name is refused with the
// accepted ones: "unknown variant `x`, expected one of `a`, `b`".
template <class E, std::size_t N>
bool read_choice(const Value& v, const std::array<std::pair<std::string_view, E>, N>& names,
                 std::string_view enum_name, E& out, std::string& error) {
    std::string text;
    if (v.is_string()) {
        text = v.get_ref<const std::string&>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        text = v.begin().key();
    } else {
        error = invalid_type(v, "enum " + std::string(enum_name));
        return false;
    }
    for (const auto& [name, value] : names) {
        if (name == text) {
            out = value;
            return true;
        }
    }
    error = "unknown variant `" + text + "`, expected one of ";
    for (std::size_t i = 0; i < N; ++i) error += (i ? ", `" : "`") + std::string(names[i].first) + "`";
    return false;
}

// The variant tag of a tagged choice (the value under `tag`, "kind" or "result").
// Not text: "invalid type: …, expected variant identifier".
Result<std::string> read_variant_tag(const Value& value, std::string_view choice, std::string_view tag,
                                     std::initializer_list<std::string_view> variants);

}  // namespace vrk::json
