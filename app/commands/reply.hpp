// The reply body of a front-end command: the one encoding of every answer, on
// top of the JSON writer (compact, record keys in declared order, run-time
// objects sorted, raw UTF-8). Which command answers what is the commands' business.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/writer.hpp"

namespace vrk::commands {

// A value the writer can encode: a record with its write_json, a list of them,
// an optional one, a text, a number, a run-time JSON value.
template <class T>
concept Encodable = requires(json::Writer& w, const T& v) { w.value(v); };

// The answer is taken by value so that it is released as soon as its bytes
// exist. The writer has no failure mode (a non-finite fraction becomes null),
// so neither has the encoding.
template <Encodable T>
std::string encode_reply(T answer) {
    json::Writer w;
    w.value(answer);
    return w.take();
}

// The shapes that are not records, encoded once here rather than in every command.
std::string encode_reply(std::vector<std::string> texts);
std::string encode_reply(std::optional<std::string> text);
std::string encode_reply(json::Value value);
std::string encode_reply(std::vector<json::Value> values);

}  // namespace vrk::commands
