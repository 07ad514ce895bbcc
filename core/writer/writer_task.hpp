// The kinds of text the letter writer asks a model for, and how the front end
// names them. The names are compared byte for byte; the order of the values is
// the one their ordinals follow.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::writer {

enum class WriterTask {
    Summary,    // "summary": what the thread wants of the user, before answering
    Draft,      // "draft": a letter on the user's behalf
    Rewrite,    // "rewrite": a new version of a selected fragment
    Signature,  // "signature": an e-mail signature
    Plan,       // "plan": the thread's agreements with dates ahead
};

inline constexpr std::array<std::pair<std::string_view, WriterTask>, 5> kWriterTaskNames = {{
    {"summary", WriterTask::Summary},
    {"draft", WriterTask::Draft},
    {"rewrite", WriterTask::Rewrite},
    {"signature", WriterTask::Signature},
    {"plan", WriterTask::Plan},
}};

// The command layer's reader of a `task` argument: one of the five names.
bool read_value(const json::Value& value, WriterTask& out, std::string& error);

std::string_view writer_task_name(WriterTask task);

// A name as a string, or an object whose one member is the name with a null
// payload; names compare byte for byte. Errors are CoreError::Json.
Result<WriterTask> decode_writer_task(const json::Value& value);

}  // namespace vrk::writer
