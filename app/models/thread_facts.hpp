// The few points of a mail thread that matter to the user, listed by the model
// of the thread's mailbox: cached per list of letter ids in the settings
// table, asked with the facts found by text patterns as a hint, read out of
// the answer even when it is fenced, wrapped or cut off, at most eight kept.
// A failed request raises the model alert, a successful one takes it back.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/models/pattern_facts.hpp"
#include "app/shell/app_state.hpp"
#include "core/facts/key_fact.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/mail/letters/message_detail.hpp"
#include "core/persons/user_identity.hpp"

namespace vrk::models {

// "facts_ai:v4:" and the ids in the given order, joined by ",".
std::string thread_facts_cache_key(const std::vector<std::int64_t>& ids);

// The request for the loaded letters and the pattern facts (the first 40 used).
gateway::ChatRequest thread_facts_request(const persons::UserIdentity& identity,
                                          const std::vector<mail::MessageDetail>& letters,
                                          const std::vector<PatternFact>& hints);

// The pattern facts come from the finder the model state holds; with none the
// hint block is empty.
boost::asio::awaitable<Result<std::vector<facts::KeyFact>>> thread_facts_from_model(
    shell::AppHandle app, shell::AppState& state, std::vector<std::int64_t> ids, bool refresh);

}  // namespace vrk::models
