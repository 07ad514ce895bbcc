#include "core/json/record_reader.hpp"

namespace vrk::json {

bool read_value(const Value& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get_ref<const std::string&>();
    return true;
}

bool read_value(const Value& v, std::int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
        return true;
    }
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    return false;
}

bool read_value(const Value& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

bool read_value(const Value& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
}

bool read_value(const Value& v, std::pair<std::string, std::string>& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string()) return false;
    out = {v[0].get<std::string>(), v[1].get<std::string>()};
    return true;
}

RecordReader::RecordReader(const Value& value, std::string_view record) : value_(value), record_(record) {
    if (!value.is_object() && !value.is_array()) fail("expected an object or an array");
}

void RecordReader::fail(std::string message) {
    if (!error_) error_ = CoreError::json(message + " in " + record_);
}

Status RecordReader::finish() {
    if (!error_ && value_.is_array() && value_.size() > position_)
        fail("array of " + std::to_string(value_.size()) + " elements, expected at most " +
             std::to_string(position_));
    if (error_) return *error_;
    return {};
}

}  // namespace vrk::json
