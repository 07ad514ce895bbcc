// The blocking jobs of the risk map: the number of mailboxes (to tell a map of
// only some of them), the scan for what runs late, and the register's job that
// brings the risk register up to date with the risks just found (or, for a map
// of only some mailboxes, only reads their state, so that risks of the other
// mailboxes are not closed) and reads the register's figures. Joining them into
// the answer is the command's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <vector>

#include "app/store_jobs/context_jobs.hpp"
#include "core/mail/accounts/account_selection.hpp"
#include "core/proposals/attention_item.hpp"
#include "core/proposals/risk_register.hpp"
#include "core/proposals/risk_stats.hpp"

namespace vrk::store_jobs {

struct RiskMap {
    proposals::RiskStates states;
    proposals::RiskStats stats;
};

// How many mailboxes the store holds.
boost::asio::awaitable<Result<std::size_t>> mailbox_count_job(shell::Runtime& runtime, StoreHandle store);

// The Telegram chats that wait for the user (at most 30) and the items of the
// chosen mailboxes running late at `now`, most serious first.
boost::asio::awaitable<Result<std::vector<proposals::AttentionItem>>> attention_job(shell::Runtime& runtime,
                                                                                  StoreHandle store,
                                                                                  mail::AccountSelection accounts,
                                                                                  std::int64_t now);

// `now` is the Unix second the command took; `partial` when the map covers
// fewer mailboxes than there are. Any failing store step is the answer.
boost::asio::awaitable<Result<RiskMap>> risk_map_job(shell::Runtime& runtime, StoreHandle store,
                                                    std::vector<proposals::CurrentRisk> current, std::int64_t now,
                                                    bool partial);

}  // namespace vrk::store_jobs
