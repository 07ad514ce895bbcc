/*
 * Turns the pieces of a streamed body into answer text and callbacks. Each piece goes through one
 * SseReader, which lives for the whole stream because an event may span pieces, and every event it
 * completes is applied to the same ChatStreamAnswer. Reading ends at the marker event, at the end
 * of the body or at a failure.
 */
#include "core/gateway/chat_stream.hpp"

#include "core/json/strict_parse.hpp"
#include "core/net/http_client.hpp"

namespace vrk::gateway {
namespace {

// Applies one event; false when the event ends the stream.
bool take_event(const SseEvent& event, ChatStreamAnswer& answer, const OnPiece& on_piece) {
    // The marker is not valid JSON, so it has to be tested before parsing or it would be skipped
    // like any malformed event.
    if (event.data == "[DONE]") return false;
    const json::Value value = json::Value::parse(event.data, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return true;
    if (!answer.model) {
        const auto model = value.find("model");
        if (model != value.end() && model->is_string()) answer.model = model->get<std::string>();
    }
    const auto choices = value.find("choices");
    if (choices == value.end() || !choices->is_array() || choices->empty()) return true;
    const json::Value& first = choices->front();
    if (!first.is_object()) return true;
    const auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return true;
    // Reasoning goes to the callback only and never into answer.text, so the final result holds
    // just the answer.
    const auto reasoning = delta->find("reasoning_content");
    if (reasoning != delta->end() && reasoning->is_string() && !reasoning->get_ref<const std::string&>().empty())
        on_piece(StreamPiece{StreamPiece::Kind::Reasoning, reasoning->get<std::string>()});
    const auto content = delta->find("content");
    if (content != delta->end() && content->is_string() && !content->get_ref<const std::string&>().empty()) {
        answer.text += content->get_ref<const std::string&>();
        on_piece(StreamPiece{StreamPiece::Kind::Text, content->get<std::string>()});
    }
    return true;
}

}  // namespace

CoreError oversized_event_error() {
    return CoreError::network(
        NetworkFailure{{"поток ответа сломан", "событие длиннее " + std::to_string(kMaxPendingEvent / (1024 * 1024)) +
                                                    " МиБ без конца"}});
}

boost::asio::awaitable<Result<ChatStreamAnswer>> read_chat_stream(net::HttpResponse& body, const OnPiece& on_piece) {
    ChatStreamAnswer answer;
    SseReader reader;
    for (;;) {
        auto piece = co_await body.next_piece();
        if (!piece) co_return std::move(piece).error();
        if (!*piece) co_return answer;
        for (const auto& event : sse_events(reader, **piece))
            if (!take_event(event, answer, on_piece)) co_return answer;
        // Tested after the events of this piece are applied, so complete ones still reach the
        // callback and an end marker among them wins over the overflow.
        if (reader.overflowed) co_return oversized_event_error();
    }
}

}  // namespace vrk::gateway
