// One writing task (a summary, a reply draft or a plan) on the same letters put
// to several of the user's providers at once: the prompt built once under the
// identity of the letters' mailbox, one run per chosen provider, the results
// in the order of the stored provider list. Nothing is stored and nothing is
// announced; one provider's failure is only its own result's error.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/model_comparison.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/writer/writer_task.hpp"

namespace vrk::models {

// What the page asks for.
struct ComparisonAsk {
    std::vector<std::int64_t> message_ids;
    std::string task;         // "draft", "plan", anything else a summary
    std::string instruction;  // read by the draft only
    std::vector<std::string> provider_ids;
};

// "draft" and "plan" compared byte for byte; every other text is a summary.
writer::WriterTask comparison_task(std::string_view task);

// Today as the plan prompt names it, in Moscow time (UTC+3, no daylight
// saving): "2026-12-15 (15.12.2026, Tuesday)", the weekday in English.
std::string comparison_today(std::int64_t unix_seconds);

// Fails only when the identity or the provider list cannot be read.
boost::asio::awaitable<Result<std::vector<ComparisonResult>>> compare_models(shell::AppHandle app,
                                                                            shell::AppState& state,
                                                                            ComparisonAsk ask);

}  // namespace vrk::models
