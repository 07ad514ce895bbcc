// OrgModelGateway: the gateway of a mailbox whose organisation provides its
// language model. The organisation server stands between the device and the
// model: a request goes to its "llm" endpoint and the server forwards it. One
// gateway per mailbox, built by the refresh and kept in the registry.
#pragma once

#include <string>
#include <string_view>

#include "app/org_models/org_service.hpp"
#include "core/gateway/llm_gateway.hpp"

namespace vrk::org_models {

class OrgModelGateway final : public gateway::LlmGateway {
public:
    OrgModelGateway(OrgServerLink link, std::string space) : link_(std::move(link)), space_(std::move(space)) {}

    // "Модель организации · " and the space's name.
    std::string label() const override;
    // One post to "llm"; a server out of reach is asked once more at once. Every
    // failure the server or the model gives is a model failure for the user.
    boost::asio::awaitable<Result<gateway::AskResult>> complete(gateway::ChatRequest request) override;

    // The request body: {"request": {"messages", "maxTokens", "temperature", "fast", "task"}}.
    static json::Value request_body(const gateway::ChatRequest& request);

private:
    OrgServerLink link_;
    std::string space_;
};

// The user's text for a failed organisation-model request: a failure of the
// server to reach the model's provider becomes a sentence naming the provider's
// host and what went wrong; any other text stays as it is.
std::string org_model_error_text(std::string_view text);

}  // namespace vrk::org_models
