/*
 * Builds the replies and stream fragments that a test hands to the scripted server. Whole JSON
 * answers, errors included, go through `json_reply`, which serializes the body into a single
 * piece. The chunk, event and delta builders return plain strings instead, which the test collects
 * in order and passes to `event_stream` as its pieces.
 */
#include "tests/support/llm_replies.hpp"

namespace vrk::test {

using nlohmann::json;

FakeReply json_reply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers) {
    // Appended after the caller's headers and without looking for an existing one, so `headers`
    // should carry no Content-Type.
    headers.emplace_back("Content-Type", "application/json");
    // `dump()` throws on strings that are not valid UTF-8, so broken bytes have to go through
    // `text_reply`.
    return FakeReply{status, std::move(headers), {body.dump()}};
}

FakeReply text_reply(int status, std::string body, std::string content_type) {
    return FakeReply{status, {{"Content-Type", std::move(content_type)}}, {std::move(body)}};
}

FakeReply event_stream(std::vector<std::string> pieces, bool stall) {
    // The number of pieces decides the framing: the server sends a lone piece without `stall`
    // under a Content-Length, anything else chunked.
    return FakeReply{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, std::move(pieces), stall};
}

FakeReply openai_answer(const std::string& content, const std::string& model, const std::string& finish_reason) {
    return json_reply(200, {{"id", "chatcmpl-1"},
                            {"object", "chat.completion"},
                            {"model", model},
                            {"choices",
                             {{{"index", 0},
                               {"message", {{"role", "assistant"}, {"content", content}}},
                               {"finish_reason", finish_reason}}}},
                            {"usage", {{"prompt_tokens", 5}, {"completion_tokens", 7}}}});
}

std::string openai_chunk(const json& delta, const std::optional<std::string>& model) {
    json chunk = {{"id", "chatcmpl-1"},
                  {"object", "chat.completion.chunk"},
                  {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", nullptr}}}}};
    // With `nullopt` the key is left out altogether, not sent as null.
    if (model) chunk["model"] = *model;
    // The compact dump escapes line breaks inside strings, so the JSON stays on one data line and
    // the blank line ends the event.
    return "data: " + chunk.dump() + "\n\n";
}

FakeReply openai_error(int status, const std::string& message, std::vector<std::pair<std::string, std::string>> headers) {
    return json_reply(status, {{"error", {{"message", message}, {"type", "invalid_request_error"}, {"param", nullptr}}}},
                      std::move(headers));
}

FakeReply anthropic_message(const json& content, const std::string& model) {
    return json_reply(200, {{"id", "msg_1"},
                            {"type", "message"},
                            {"role", "assistant"},
                            {"model", model},
                            {"content", content},
                            {"stop_reason", "end_turn"}});
}

std::string anthropic_event(const std::string& type, json data) {
    // A type already in `data` is kept, so the event line and the JSON can name different types.
    // Null `data` becomes an object holding just the type.
    if (!data.contains("type")) data["type"] = type;
    return "event: " + type + "\ndata: " + data.dump() + "\n\n";
}

std::string anthropic_text_delta(const std::string& text) {
    // The JSON's own type is left to `anthropic_event`, which fills it in.
    return anthropic_event("content_block_delta", {{"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
}

std::string anthropic_thinking_delta(const std::string& thinking) {
    return anthropic_event("content_block_delta",
                           {{"index", 0}, {"delta", {{"type", "thinking_delta"}, {"thinking", thinking}}}});
}

FakeReply anthropic_error(int status, const std::string& type, const std::string& message) {
    return json_reply(status, {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
}

FakeReply gigachat_token(const std::string& token, long long expires_at_ms) {
    return json_reply(200, {{"access_token", token}, {"expires_at", expires_at_ms}});
}

FakeReply model_list(const std::vector<std::string>& ids) {
    // Starts as an array so that an empty `ids` gives [] and not null.
    json data = json::array();
    for (const auto& id : ids) data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "fake"}});
    return json_reply(200, {{"object", "list"}, {"data", data}});
}

}  // namespace vrk::test
