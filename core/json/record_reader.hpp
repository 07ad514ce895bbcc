// Reading a record from a parsed JSON value, in its object form (keys compared
// exactly, unknown keys skipped) or its positional array form (fields in declared
// order). The first failure sticks and names the record and the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {

// How one field type is read from a JSON value; false when the value has another shape.
bool read_value(const Value& v, std::string& out);
bool read_value(const Value& v, std::int64_t& out);
bool read_value(const Value& v, bool& out);
bool read_value(const Value& v, double& out);
bool read_value(const Value& v, std::pair<std::string, std::string>& out);
template <class T>
bool read_value(const Value& v, std::vector<T>& out) {
    if (!v.is_array()) return false;
    std::vector<T> items(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        if (!read_value(v[i], items[i])) return false;
    out = std::move(items);
    return true;
}
template <class T>
bool read_value(const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    T inner{};
    if (!read_value(v, inner)) return false;
    out = std::move(inner);
    return true;
}

class RecordReader {
public:
    // `record` is the record's decoding name, used in every error.
    RecordReader(const Value& value, std::string_view record);

    // A field whose absence is an error.
    template <class T>
    RecordReader& required(std::string_view key, T& out) {
        take(key, true, [&](const Value& v) { return read_value(v, out); });
        return *this;
    }
    // A field that keeps the value `out` already holds when absent.
    template <class T>
    RecordReader& optional(std::string_view key, T& out) {
        take(key, false, [&](const Value& v) { return read_value(v, out); });
        return *this;
    }

    // Ends the reading: an array longer than the record's fields is an error.
    Status finish();

private:
    template <class F>
    void take(std::string_view key, bool required, F&& read);
    void fail(std::string message);

    const Value& value_;
    std::string record_;
    size_t position_ = 0;  // next element of the array form
    std::optional<CoreError> error_;
};

template <class F>
void RecordReader::take(std::string_view key, bool required, F&& read) {
    const size_t at = position_++;
    if (error_) return;
    const Value* field = nullptr;
    if (value_.is_array()) {
        if (at < value_.size()) field = &value_[at];
    } else if (value_.is_object()) {
        auto it = value_.find(key);
        if (it != value_.end()) field = &*it;
    }
    if (!field) {
        if (required) fail("missing field `" + std::string(key) + "`");
        return;
    }
    if (!read(*field)) fail("invalid type for field `" + std::string(key) + "`");
}

// Parses `text` strictly and reads a record of type T through T::read(RecordReader&).
template <class T>
Result<T> read_record(std::string_view text, std::string_view record) {
    VRK_TRY_ASSIGN(Value value, parse_strict(text));
    T out{};
    RecordReader reader(value, record);
    out.read(reader);
    VRK_TRY(reader.finish());
    return out;
}

}  // namespace vrk::json
