#include "core/writer/writer_task.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::writer {

bool read_value(const json::Value& value, WriterTask& out, std::string& error) {
    return json::read_choice(value, kWriterTaskNames, "WriterTask", out, error);
}

std::string_view writer_task_name(WriterTask task) {
    return kWriterTaskNames[static_cast<std::size_t>(task)].first;
}

Result<WriterTask> decode_writer_task(const json::Value& value) {
    std::string name;
    const json::Value* payload = nullptr;
    if (value.is_string()) {
        name = value.get_ref<const std::string&>();
    } else if (value.is_object()) {
        if (value.size() != 1) return CoreError::json("invalid value: map, expected map with a single key");
        name = value.begin().key();
        payload = &value.begin().value();
    } else {
        return CoreError::json(json::invalid_type(value, "string or map"));
    }
    for (const auto& [known, task] : kWriterTaskNames) {
        if (known != name) continue;
        if (payload && !payload->is_null()) return CoreError::json(json::invalid_type(*payload, "unit variant"));
        return task;
    }
    std::string error = "unknown variant `" + name + "`, expected one of ";
    for (std::size_t i = 0; i < kWriterTaskNames.size(); ++i)
        error += (i ? ", `" : "`") + std::string(kWriterTaskNames[i].first) + "`";
    return CoreError::json(std::move(error));
}

}  // namespace vrk::writer
