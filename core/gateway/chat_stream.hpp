// The reader of an OpenAI-style streamed chat answer (the OpenAI-compatible
// and GigaChat gateways): each event's data is a chunk whose first choice's
// delta carries reasoning and answer text. The status was judged before.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/sse_events.hpp"

namespace vrk::net {
class HttpResponse;
}

namespace vrk::gateway {

struct ChatStreamAnswer {
    std::string text;                  // the answer pieces joined
    std::optional<std::string> model;  // the first "model" the stream named
};

// Hands reasoning, then answer text, of each delta to `on_piece`; stops at
// "[DONE]" or at the end of the body. Events that are not JSON or not of the
// expected shape are skipped. A body that breaks off, stalls or never ends an
// event fails with the network kind; pieces already handed over stay so.
boost::asio::awaitable<Result<ChatStreamAnswer>> read_chat_stream(net::HttpResponse& body, const OnPiece& on_piece);

// The network failure of a stream whose event outgrew kMaxPendingEvent.
CoreError oversized_event_error();

}  // namespace vrk::gateway
