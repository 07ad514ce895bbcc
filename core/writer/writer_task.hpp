// The kinds of text the letter writer asks a model for, and how the front end
// names them. The names are compared byte for byte; the order of the values is
// the one their ordinals follow.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/strict_parse.hpp"

namespace vrk::writer {

enum class WriterTask { Summary, Draft, Rewrite, Signature, Plan };

inline constexpr std::array<std::pair<std::string_view, WriterTask>, 5> kWriterTaskNames = {{
    {"summary", WriterTask::Summary},
    {"draft", WriterTask::Draft},
    {"rewrite", WriterTask::Rewrite},
    {"signature", WriterTask::Signature},
    {"plan", WriterTask::Plan},
}};

// The command layer's reader of a `task` argument: one of the five names.
bool read_value(const json::Value& value, WriterTask& out, std::string& error);

}  // namespace vrk::writer
