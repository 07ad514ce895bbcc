// The wire forms of the model providers as the scripted HTTPS fake sends them:
// OpenAI-compatible chat answers, chunks and errors; Anthropic messages and
// their typed events; GigaChat's token answer; model lists. Each is what the
// provider sends, header and framing included, so a test scripts a provider
// in a few lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/scripted_https.hpp"

namespace vrk::test {

FakeReply json_reply(int status, const nlohmann::json& body, std::vector<std::pair<std::string, std::string>> headers = {});
FakeReply text_reply(int status, std::string body, std::string content_type = "text/plain");
// An event stream whose body pieces are exactly `pieces`.
FakeReply event_stream(std::vector<std::string> pieces, bool stall = false);

// OpenAI-compatible: a whole answer with one choice.
FakeReply openai_answer(const std::string& content, const std::string& model = "fake-model",
                        const std::string& finish_reason = "stop");
// One streamed chunk: "data: {...}\n\n" with a delta of the given members.
std::string openai_chunk(const nlohmann::json& delta, const std::optional<std::string>& model = "fake-model");
inline const std::string kOpenAiDone = "data: [DONE]\n\n";
// An error answer in the provider's form: {"error": {"message", "type", "param"}}.
FakeReply openai_error(int status, const std::string& message,
                       std::vector<std::pair<std::string, std::string>> headers = {});

// Anthropic: a whole message, and one typed event ("event: <type>\ndata: {...}\n\n").
FakeReply anthropic_message(const nlohmann::json& content, const std::string& model = "claude-fake");
std::string anthropic_event(const std::string& type, nlohmann::json data);
std::string anthropic_text_delta(const std::string& text);
std::string anthropic_thinking_delta(const std::string& thinking);
FakeReply anthropic_error(int status, const std::string& type, const std::string& message);

// GigaChat's OAuth answer.
FakeReply gigachat_token(const std::string& token, long long expires_at_ms);

// {"object": "list", "data": [{"id": ...}, ...]}
FakeReply model_list(const std::vector<std::string>& ids);

}  // namespace vrk::test
