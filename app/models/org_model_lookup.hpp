// The read side of the organisation models kept per mailbox: the entry of one
// mailbox and all of them in key order, each with its shared gateway. Model
// choice reads nothing else of them; filling and refreshing the table is the
// organisation code's. Until it is wired, no mailbox has an organisation model.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/records/models_status.hpp"
#include "core/gateway/llm_gateway.hpp"

namespace vrk::models {

struct OrgModel {
    records::OrgModelEntry entry;
    gateway::LlmGatewayHandle gateway;
};

class OrgModelLookup {
public:
    virtual ~OrgModelLookup() = default;
    // Copies taken under the table's own lock, which no caller holds across a wait.
    virtual std::optional<OrgModel> entry(const std::string& account_id) const = 0;
    virtual std::vector<OrgModel> entries() const = 0;
    // The last check against the organisation server of each mailbox, in key order.
    virtual std::vector<records::ModelCheck> checks() const = 0;
};

class NoOrgModels final : public OrgModelLookup {
public:
    std::optional<OrgModel> entry(const std::string&) const override { return std::nullopt; }
    std::vector<OrgModel> entries() const override { return {}; }
    std::vector<records::ModelCheck> checks() const override { return {}; }
};

}  // namespace vrk::models
