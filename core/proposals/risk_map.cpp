/*
 * Joins late items with what the register remembers of them: risk_inputs turns items into register
 * input, fill_risk_states writes the answer back by key, and write_json prints the result.
 */
#include "core/proposals/risk_map.hpp"

#include "core/json/writer.hpp"

namespace vrk::proposals {

void write_json(json::Writer& w, const RiskMapAnswer& map) {
    w.begin_object().field("items", map.items).field("stats", map.stats).field("partial", map.partial).end_object();
}

// No selection, or an empty one, is not partial. With three mailboxes, two chosen ids give true
// and three give false.
bool map_is_partial(const mail::AccountSelection& accounts, std::size_t mailboxes) {
    return accounts && !accounts->empty() && accounts->size() < mailboxes;
}

std::vector<CurrentRisk> risk_inputs(const std::vector<AttentionItem>& items) {
    std::vector<CurrentRisk> inputs;
    inputs.reserve(items.size());
    for (const auto& item : items) inputs.push_back({item.key, item.kind, item.who, item.title, item.level});
    return inputs;
}

void fill_risk_states(std::vector<AttentionItem>& items, const RiskStates& states, std::int64_t now) {
    for (auto& item : items) {
        const auto found = states.find(item.key);
        if (found != states.end()) {
            const RiskState& state = found->second;
            item.status = state.status.empty() ? "open" : state.status;
            item.first_seen = state.first_seen;
            item.until = state.until;
            item.how = state.how;
        } else {
            item.status = "open";
            item.until.reset();
            item.how.clear();
        }
        // Covers both branches: a first sighting below 1 becomes `now`, while an unregistered item
        // keeps a valid one it already has.
        if (item.first_seen < 1) item.first_seen = now;
    }
}

}  // namespace vrk::proposals
