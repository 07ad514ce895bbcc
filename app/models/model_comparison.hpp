// One provider's part of a model comparison: its gateway built from its
// settings, asked the comparison's one request, timed, and for a plan its
// answer read into annotated plan items. Never fails: a failure is the
// result's error. Building the prompt and choosing the providers are the
// comparison command's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"
#include "core/json/writer.hpp"
#include "core/time/wait_clock.hpp"
#include "core/writer/plan_annotation.hpp"

namespace vrk::models {

// What every run of one comparison shares and only reads.
struct ComparisonShared {
    gateway::ChatRequest request;
    bool plan = false;  // the task is a plan: the answer becomes plan items
    std::vector<writer::LetterContext> letters;
    writer::UserIdentity identity;
};

struct ComparisonInput {
    std::string provider_id;
    std::string name;
    gateway::GatewayConfig config;
    std::shared_ptr<const ComparisonShared> shared;
    std::shared_ptr<time::WaitClock> clock = time::steady_clock();
};

struct ComparisonResult {
    std::string provider_id;
    std::string name;
    std::string model;
    std::string text;
    std::vector<writer::PlanLine> items;
    std::vector<gateway::Msg> sent;
    std::optional<std::string> error;
    std::uint64_t latency_ms = 0;
};

// Keys "providerId", "name", "model", "text", "latencyMs", "error", "items", "sent".
void write_json(json::Writer& w, const ComparisonResult& result);

boost::asio::awaitable<ComparisonResult> model_comparison_run(ComparisonInput input);

}  // namespace vrk::models
