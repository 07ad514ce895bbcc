// WriterTask: what the streaming writer is asked to produce for a letter
// thread, decoded from the command's `task` argument. The prompts of each kind
// are the writer's; this only fixes the vocabulary and its decoding.
#pragma once

#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::writer {

// In this order; the writer switches on the ordinal.
enum class WriterTask {
    Summary,    // "summary": what the thread wants of the user, before answering
    Draft,      // "draft": a letter on the user's behalf
    Rewrite,    // "rewrite": a new version of a selected fragment
    Signature,  // "signature": an e-mail signature
    Plan,       // "plan": the thread's agreements with dates ahead
};

std::string_view writer_task_name(WriterTask task);

// A name as a string, or an object whose one member is the name with a null
// payload; names compare byte for byte. Errors are CoreError::Json.
Result<WriterTask> decode_writer_task(const json::Value& value);

// The command layer's reader of a `task` argument: the decoding's text as the
// argument error.
bool read_value(const json::Value& value, WriterTask& out, std::string& error);

}  // namespace vrk::writer
