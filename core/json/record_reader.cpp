/*
 * Turns parsed JSON into typed values, with messages that say what was found and what was
 * expected. Each scalar reader checks the JSON type before it assigns; RecordReader collects the
 * first failure over a run of field calls and gives it out in finish, which must therefore come
 * last. Alongside the message, a per-thread chain of FailureSite objects remembers the value where
 * reading first failed, so that a caller holding the source text can turn it into a position.
 */
#include "core/json/record_reader.hpp"

#include <charconv>

namespace vrk::json {

std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Value::value_t::string: return "string \"" + v.get_ref<const std::string&>() + "\"";
        case Value::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Value::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Value::value_t::number_float: {
            char buf[64];
            // The shortest text that reads back as the same double, so 5.0 is shown as "floating
            // point `5`". That text always fits in 64 bytes.
            auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
            return "floating point `" + std::string(buf, r.ptr) + "`";
        }
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const Value& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

namespace {

bool fail_type(const Value& v, std::string_view expected, std::string& error) {
    error = invalid_type(v, expected);
    return false;
}

// Reads a whole number into [min, max]; out of range is an invalid value.
bool read_integer(const Value& v, std::int64_t min, std::uint64_t max, std::string_view expected,
                  std::uint64_t& as_unsigned, std::int64_t& as_signed, std::string& error) {
    // The lower bound is signed and the upper one unsigned, so one function covers both i64 and
    // u64. For u16, 70000 gives "invalid value: integer `70000`, expected u16", while 5.0 is no
    // integer here and gives an invalid type.
    if (v.is_number_unsigned()) {
        std::uint64_t u = v.get<std::uint64_t>();
        if (u > max) {
            error = "invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(expected);
            return false;
        }
        as_unsigned = u;
        // Cannot wrap for the i64 reader, the one that uses this result, because its upper bound
        // is the i64 maximum.
        as_signed = static_cast<std::int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        std::int64_t s = v.get<std::int64_t>();
        // A signed value can also be non-negative, so both bounds are checked. The cast happens
        // only once `s` is known not to be negative; otherwise -1 would compare as a huge number.
        if (s < min || (s >= 0 && static_cast<std::uint64_t>(s) > max)) {
            error = "invalid value: integer `" + std::to_string(s) + "`, expected " + std::string(expected);
            return false;
        }
        as_signed = s;
        as_unsigned = static_cast<std::uint64_t>(s);
        return true;
    }
    return fail_type(v, expected, error);
}

template <class U>
bool read_unsigned(const Value& v, U& out, std::string_view expected, std::string& error) {
    std::uint64_t u = 0;
    std::int64_t s = 0;
    // The lower bound 0 refuses negatives and the upper one is the target type's own maximum, so
    // the narrowing below loses nothing.
    if (!read_integer(v, 0, std::numeric_limits<U>::max(), expected, u, s, error)) return false;
    out = static_cast<U>(u);
    return true;
}

}  // namespace

bool read_value(const Value& v, std::string& out, std::string& error) {
    if (!v.is_string()) return fail_type(v, "a string", error);
    out = v.get_ref<const std::string&>();
    return true;
}

bool read_value(const Value& v, bool& out, std::string& error) {
    if (!v.is_boolean()) return fail_type(v, "a boolean", error);
    out = v.get<bool>();
    return true;
}

bool read_value(const Value& v, std::int64_t& out, std::string& error) {
    std::uint64_t u = 0;
    return read_integer(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64",
                        u, out, error);
}

bool read_value(const Value& v, std::uint64_t& out, std::string& error) { return read_unsigned(v, out, "u64", error); }
bool read_value(const Value& v, std::uint32_t& out, std::string& error) { return read_unsigned(v, out, "u32", error); }
bool read_value(const Value& v, std::uint16_t& out, std::string& error) { return read_unsigned(v, out, "u16", error); }
bool read_value(const Value& v, Index& out, std::string& error) { return read_unsigned(v, out.value, "usize", error); }

// Integers are accepted too; those beyond 2^53 may be rounded.
bool read_value(const Value& v, double& out, std::string& error) {
    if (!v.is_number()) return fail_type(v, "f64", error);
    out = v.get<double>();
    return true;
}

// Takes any value as it is, null included, so a required field of this type fails only when it is
// missing.
bool read_value(const Value& v, Value& out, std::string&) {
    out = v;
    return true;
}

bool read_value(const Value& v, std::pair<std::string, std::string>& out, std::string& error) {
    if (!v.is_array()) return fail_type(v, "a tuple of size 2", error);
    if (v.size() != 2) {
        error = "invalid length " + std::to_string(v.size()) + ", expected a tuple of size 2";
        return false;
    }
    // Stops at the first element that fails, leaving its message in `error`. If the second one
    // fails, `out.first` has already been replaced.
    return read_value(v[0], out.first, error) && read_value(v[1], out.second, error);
}

namespace {
// The innermost open site of this thread. Sites form a stack through `outer_`, so they must be
// destroyed in the reverse order of their creation.
thread_local FailureSite* open_site = nullptr;
}  // namespace

FailureSite::FailureSite() : outer_(open_site) { open_site = this; }

FailureSite::~FailureSite() { open_site = outer_; }

void FailureSite::note(const Value& v) {
    // The first value noted wins. Readers fail from the inside out, so the later notes of the
    // enclosing values change nothing. The site keeps a bare pointer, so the JSON value must
    // outlive its use.
    if (open_site && !open_site->value_) open_site->value_ = &v;
}

// A wrong type is recorded, not returned: the field calls that follow then do nothing but count,
// and finish reports it.
RecordReader::RecordReader(const Value& value, std::string expected) : value_(value), expected_(std::move(expected)) {
    if (!value.is_object() && !value.is_array()) fail(invalid_type(value, expected_));
}

// Whatever else failed inside it, the record itself is where its own faults
// (a missing field, a wrong length) are found.
void RecordReader::fail(std::string message) {
    FailureSite::note(value_);
    if (!error_) error_ = std::move(message);
}

Status RecordReader::finish() {
    // A short array is reported only now because the message needs the full field count. For
    // Providers, an array of one element gives "invalid length 1, expected struct Providers with 2
    // elements".
    if (!error_ && short_array_)
        error_ = "invalid length " + std::to_string(*short_array_) + ", expected " + expected_ + " with " +
                 std::to_string(fields_) + " elements";
    // Extra elements are an error, whereas unknown keys of an object are skipped: three elements
    // for the two fields of Providers are refused.
    if (!error_ && value_.is_array() && value_.size() > fields_)
        error_ = "invalid length " + std::to_string(value_.size()) + ", expected fewer elements in array";
    if (error_) {
        // Needed for the two length errors above, which did not go through fail; for the others a
        // value is already noted.
        FailureSite::note(value_);
        return CoreError::json(*error_);
    }
    return {};
}

Result<std::string> read_variant_tag(const Value& value, std::string_view choice, std::string_view tag,
                                     std::initializer_list<std::string_view> variants) {
    // Every refusal notes the whole object, not the tag inside it, so a position in the text
    // refers to the object.
    auto refuse = [&](std::string message) -> Result<std::string> {
        FailureSite::note(value);
        return CoreError::json(std::move(message));
    };
    if (!value.is_object()) return refuse(invalid_type(value, "internally tagged enum " + std::string(choice)));
    auto it = value.find(tag);
    if (it == value.end()) return refuse("missing field `" + std::string(tag) + "`");
    if (!it->is_string()) return refuse(invalid_type(*it, "variant identifier"));
    const auto& name = it->get_ref<const std::string&>();
    for (auto v : variants)
        if (v == name) return name;
    std::string list;
    for (auto v : variants) list += (list.empty() ? "`" : ", `") + std::string(v) + "`";
    return refuse("unknown variant `" + name + "`, expected one of " + list);
}

}  // namespace vrk::json
