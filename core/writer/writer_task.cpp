#include "core/writer/writer_task.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::writer {

bool read_value(const json::Value& value, WriterTask& out, std::string& error) {
    return json::read_choice(value, kWriterTaskNames, "WriterTask", out, error);
}

}  // namespace vrk::writer
