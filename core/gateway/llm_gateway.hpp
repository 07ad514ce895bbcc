// LlmGateway: the one interface through which every feature asks a language
// model, and the records that pass through it. A gateway stands for one
// configured provider and is shared by reference count between the tasks that
// use it; its operations may run concurrently. Building the right gateway for
// a setting, and turning failures into the user's text, is the callers' job.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/gateway/ask_result.hpp"
#include "core/gateway/msg.hpp"

namespace vrk::gateway {

// What a caller asks of a gateway; moved into the operation.
struct ChatRequest {
    std::vector<Msg> messages;  // system instructions first, then the turns
    std::string task;           // the kind of work; only the organisation's models read it
    std::optional<std::uint32_t> max_tokens;  // none: 1024 at the provider gateways
    std::optional<float> temperature;         // none: 0.3 where a temperature is sent
    bool fast = false;                        // a quick answer, without extended reasoning
};

inline constexpr std::uint32_t kDefaultMaxTokens = 1024;
inline constexpr float kDefaultTemperature = 0.3f;

// One piece of a streamed answer.
struct StreamPiece {
    enum class Kind { Reasoning, Text };
    Kind kind = Kind::Text;
    std::string text;

    bool operator==(const StreamPiece&) const = default;
};

// Called with each piece as soon as it is decoded, in arrival order, on the
// task that drives the stream, never twice at once. The pieces are a preview;
// the final answer carries the whole text.
using OnPiece = std::function<void(StreamPiece)>;

class LlmGateway {
public:
    virtual ~LlmGateway() = default;

    // The gateway's name for the user.
    virtual std::string label() const = 0;
    // One request, one whole answer.
    virtual boost::asio::awaitable<Result<AskResult>> complete(ChatRequest request) = 0;
    // The answer handed over in pieces while it is generated. By default:
    // `complete`, then its whole text as one Text piece; a failure calls nothing.
    virtual boost::asio::awaitable<Result<AskResult>> stream(ChatRequest request, const OnPiece& on_piece);
    // The provider's model identifiers in its order; by default none.
    virtual boost::asio::awaitable<Result<std::vector<std::string>>> list_models();
};

using LlmGatewayHandle = std::shared_ptr<LlmGateway>;

}  // namespace vrk::gateway
