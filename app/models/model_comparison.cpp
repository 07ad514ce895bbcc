/*
 * Runs one provider's request of a comparison and writes the outcome as JSON. The run builds a
 * gateway from the input's settings, sends a copy of the shared request and fills the result from
 * the answer; an error at either step ends it early with only the error and the time added to the
 * provider's id and name.
 */
#include "app/models/model_comparison.hpp"

#include "core/gateway/make_gateway.hpp"
#include "core/time/unix_time.hpp"
#include "core/writer/plan_items.hpp"

namespace vrk::models {
namespace {

// Several keys differ from the fields they come from: "withWhom" is with, "start" is due, "dated"
// is own_due and "dropped" is skip_reason. Renaming a field must leave the key alone.
void write_item(json::Writer& w, const writer::PlanLine& line) {
    w.begin_object()
        .field("kind", line.kind)
        .field("title", line.title)
        .field("quote", line.quote)
        .field("withWhom", line.with)
        .field("start", line.due)
        .field("hasTime", line.timed)
        .field("letter", line.letter)
        .field("dated", line.own_due)
        .field("notes", line.notes)
        .field("dropped", line.skip_reason)
        .end_object();
}

}  // namespace

void write_json(json::Writer& w, const ComparisonResult& result) {
    w.begin_object()
        .field("providerId", result.provider_id)
        .field("name", result.name)
        .field("model", result.model)
        .field("text", result.text)
        .field("latencyMs", result.latency_ms)
        .field("error", result.error)
        .key("items")
        .begin_array();
    for (const auto& item : result.items) write_item(w, item);
    w.end_array().field("sent", result.sent).end_object();
}

boost::asio::awaitable<ComparisonResult> model_comparison_run(ComparisonInput input) {
    const auto started = input.clock->now();
    ComparisonResult result{.provider_id = input.provider_id, .name = input.name};
    // A failed run has no answer to take a latency from, so the time is counted from the start of
    // the run, building the gateway included.
    auto failed = [&](const CoreError& error) {
        result.error = error.text();
        result.latency_ms = gateway::latency_ms(input.clock->now() - started);
        return result;
    };

    auto made = gateway::make_gateway(input.config, input.clock);
    if (!made) co_return failed(made.error());
    // Copied because complete() is given a request to move from, while the shared one is const and
    // serves the other runs too.
    auto request = input.shared->request;
    auto answer = co_await (*made)->complete(std::move(request));
    if (!answer) co_return failed(answer.error());

    if (input.shared->plan)
        result.items = writer::annotate_plan_items(writer::collect_plan_items(answer->text), input.shared->letters,
                                                   input.shared->identity, time::unix_seconds_now());
    result.model = answer->model;
    result.text = answer->text;
    result.sent = answer->sent;
    // The gateway's own measure of the answer, not this run's time in all.
    result.latency_ms = answer->latency_ms;
    co_return result;
}

}  // namespace vrk::models
