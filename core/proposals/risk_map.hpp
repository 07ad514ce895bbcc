// The risk map as the page gets it: the items running late, each with what the
// register remembers of it, the register's figures, and whether the map covers
// only some of the mailboxes. Finding the items and keeping the register are
// elsewhere; this joins them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mail/accounts/account_selection.hpp"
#include "core/proposals/attention_item.hpp"
#include "core/proposals/risk_register.hpp"
#include "core/proposals/risk_stats.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::proposals {

struct RiskMapAnswer {
    std::vector<AttentionItem> items;
    RiskStats stats;
    bool partial = false;
};

// {"items", "stats", "partial"} in this order.
void write_json(json::Writer& w, const RiskMapAnswer& map);

// A map of fewer mailboxes than the store holds must not close the risks of the
// others. The chosen ids are counted as given.
bool map_is_partial(const mail::AccountSelection& accounts, std::size_t mailboxes);

// What the register keeps of each item, in item order.
std::vector<CurrentRisk> risk_inputs(const std::vector<AttentionItem>& items);

// Each item gets its key's remembered status, first sighting, snooze time and
// manner; an item the register does not hold is open, first seen `now`.
void fill_risk_states(std::vector<AttentionItem>& items, const RiskStates& states, std::int64_t now);

}  // namespace vrk::proposals
