/*
 * Converts between WriterTask and its names through one table: naming indexes it by ordinal,
 * decoding searches it and casts the position back. read_value wraps the decoding for callers that
 * take a bool and an error text.
 */
#include "core/writer/writer_task.hpp"

#include <array>
#include <string>

#include "core/json/record_reader.hpp"

namespace vrk::writer {
namespace {

// Must follow the enum's order, as the position is the ordinal: "draft" at 1 is WriterTask::Draft.
constexpr std::array<std::string_view, 5> kNames = {"summary", "draft", "rewrite", "signature", "plan"};

}  // namespace

std::string_view writer_task_name(WriterTask task) { return kNames[static_cast<std::size_t>(task)]; }

Result<WriterTask> decode_writer_task(const json::Value& value) {
    std::string name;
    const json::Value* payload = nullptr;
    if (value.is_string()) {
        name = value.get_ref<const std::string&>();
    } else if (value.is_object()) {
        // Also refuses an empty object, so `begin()` below has a member to point at.
        if (value.size() != 1) return CoreError::json("invalid value: map, expected map with a single key");
        name = value.begin().key();
        payload = &value.begin().value();
    } else {
        return CoreError::json(json::invalid_type(value, "string or map"));
    }
    std::size_t ordinal = 0;
    while (ordinal < kNames.size() && kNames[ordinal] != name) ++ordinal;
    if (ordinal == kNames.size()) {
        std::string error = "unknown variant `" + name + "`, expected one of ";
        for (std::size_t i = 0; i < kNames.size(); ++i) error += (i ? ", `" : "`") + std::string(kNames[i]) + "`";
        return CoreError::json(std::move(error));
    }
    // Checked after the name: {"draft": 1} fails here, {"other": 1} already failed as an unknown
    // variant.
    if (payload && !payload->is_null()) return CoreError::json(json::invalid_type(*payload, "unit variant"));
    return static_cast<WriterTask>(ordinal);
}

bool read_value(const json::Value& value, WriterTask& out, std::string& error) {
    auto task = decode_writer_task(value);
    if (!task) {
        error = task.error().detail();
        return false;
    }
    // `out` is written only on success and `error` only on failure.
    out = *task;
    return true;
}

}  // namespace vrk::writer
