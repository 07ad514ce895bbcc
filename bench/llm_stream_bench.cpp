// Streamed model answers: how fast the event framing cuts a 10 MB answer fed
// in pieces of 1 B, 7 B, 4 KiB and 64 KiB (and that its cost grows with the
// size alone); the same answer end to end through the OpenAI-compatible
// gateway from the loopback HTTPS fake, with the memory it takes; and the
// latency from a piece leaving the fake to its on_piece call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "core/gateway/openai/openai_gateway.hpp"
#include "core/gateway/sse_events.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/support/resident_memory.hpp"

namespace {

using namespace vrk;

// An OpenAI-style answer stream of at least `bytes`: chunks of ~180 bytes of Cyrillic text.
std::string answer_stream(std::size_t bytes) {
    std::string piece;
    for (int i = 0; i < 40; ++i) piece += "ответ ";
    const std::string event = test::openai_chunk({{"content", piece}});
    std::string body;
    body.reserve(bytes + event.size());
    while (body.size() < bytes) body += event;
    return body + test::kOpenAiDone;
}

std::vector<std::string> cut(const std::string& body, std::size_t piece) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < body.size(); at += piece) pieces.push_back(body.substr(at, piece));
    return pieces;
}

// Framing alone: range(0) bytes of stream, range(1) bytes per piece.
void BM_SseFraming(benchmark::State& state) {
    const std::string body = answer_stream(static_cast<std::size_t>(state.range(0)));
    const auto piece = static_cast<std::size_t>(state.range(1));
    test::restart_resident_peak_kib();
    const long base = test::restart_resident_peak_kib();
    std::size_t events = 0;
    for (auto _ : state) {
        gateway::SseReader reader;
        events = 0;
        for (std::size_t at = 0; at < body.size(); at += piece)
            events += gateway::sse_events(reader, std::string_view(body).substr(at, piece)).size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["events"] = static_cast<double>(events);
    state.counters["peak_added_KiB"] = static_cast<double>(test::resident_peak_kib() - base);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SseFraming)
    ->ArgsProduct({{10 << 20}, {1, 7, 4 << 10, 64 << 10}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SseFraming)
    ->ArgsProduct({{10 << 18, 10 << 19, 10 << 20}, {7}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

struct EndToEnd {
    test::GatewayBed bed;
    std::shared_ptr<gateway::OpenAiGateway> gateway =
        *gateway::OpenAiGateway::create(bed.fake.origin() + "/v1", "k", "m", false, {});
};

EndToEnd& end_to_end() {
    static auto* shared = new EndToEnd();  // one fake and runtime for all runs
    return *shared;
}

gateway::ChatRequest question() {
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::User, "Расскажи"}};
    return request;
}

// The whole path: TLS, chunked body, framing, JSON of each chunk, on_piece.
void BM_StreamThroughGateway(benchmark::State& state) {
    auto& e = end_to_end();
    const std::string body = answer_stream(static_cast<std::size_t>(state.range(0)));
    e.bed.fake.script("POST /v1/chat/completions", {test::event_stream(cut(body, static_cast<std::size_t>(state.range(1))))});
    test::restart_resident_peak_kib();
    const long base = test::restart_resident_peak_kib();
    std::size_t pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        auto answer = e.bed.run(e.gateway->stream(question(), [&](gateway::StreamPiece) { ++pieces; }));
        if (!answer.ok()) state.SkipWithError(answer.error().text().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["peak_added_KiB"] = static_cast<double>(test::resident_peak_kib() - base);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StreamThroughGateway)
    ->ArgsProduct({{10 << 20}, {4 << 10, 64 << 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StreamThroughGateway)
    ->ArgsProduct({{10 << 18, 10 << 19, 10 << 20}, {4 << 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

// One event per piece, 2 ms apart, as a model writes: from the fake's write of
// a piece to the on_piece call of its text.
void BM_PieceLatency(benchmark::State& state) {
    auto& e = end_to_end();
    constexpr int kPieces = 200;
    std::vector<std::string> events;
    for (int i = 0; i < kPieces; ++i) events.push_back(test::openai_chunk({{"content", "слово "}}));
    auto reply = test::event_stream(events);
    reply.gap = std::chrono::milliseconds(2);
    e.bed.fake.script("POST /v1/chat/completions", {reply});
    std::vector<double> micros;
    for (auto _ : state) {
        e.bed.fake.record_piece_times(true);
        const auto before = e.bed.fake.piece_times().size();
        std::vector<std::chrono::steady_clock::time_point> arrived;
        auto answer = e.bed.run(
            e.gateway->stream(question(), [&](gateway::StreamPiece) { arrived.push_back(std::chrono::steady_clock::now()); }));
        if (!answer.ok()) state.SkipWithError(answer.error().text().c_str());
        const auto sent = e.bed.fake.piece_times();
        for (std::size_t i = 0; i < arrived.size() && before + i < sent.size(); ++i)
            micros.push_back(std::chrono::duration<double, std::micro>(arrived[i] - sent[before + i]).count());
    }
    e.bed.fake.record_piece_times(false);
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["max_us"] = micros.back();
    }
}
BENCHMARK(BM_PieceLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
