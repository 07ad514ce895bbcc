// The organisation model registry under the load it meets: every model request
// of a mailbox reads it, while a refresh now and then replaces an entry. Eight
// tasks read it without pause on the runtime's workers while one task writes
// it; the figures compare the longest wait of a read with the longest time a
// write held the lock (a read must never stall longer than one write lasts).
// The same readers without a writer give the floor that the machine's own
// scheduling sets, so a busy machine is not mistaken for a slow lock.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "app/org_models/org_model_registry.hpp"
#include "app/shell/runtime.hpp"
#include "core/gateway/demo_gateway.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace om = vrk::org_models;

constexpr int kReaders = 8;
constexpr int kReadsPerReader = 20'000;
constexpr int kWrites = 200;
constexpr int kMailboxes = 20;

om::OrgModelEntry entry(int n) {
    om::OrgModelEntry e;
    e.info.account_id = "box-" + std::to_string(n);
    e.info.email = e.info.account_id + "@corp.ru";
    e.info.space = "Пространство";
    for (int t = 0; t < 12; ++t) e.info.tasks["task-" + std::to_string(t)] = "model-" + std::to_string(t);
    for (int l = 0; l < 6; ++l) e.info.labels.emplace_back("model-" + std::to_string(l), "Модель " + std::to_string(l));
    e.gateway = std::make_shared<vrk::gateway::DemoGateway>();
    return e;
}

void RegistryReads(benchmark::State& state) {
    const int writes = static_cast<int>(state.range(0));
    vrk::shell::Runtime runtime{vrk::shell::RuntimeOptions{kReaders + 1, 2}};
    double worst_read_us = 0, worst_write_us = 0, reads_per_s = 0, p999_us = 0;
    std::vector<std::int64_t> waits;
    for (auto _ : state) {
        om::OrgModelRegistry registry;
        for (int n = 0; n < kMailboxes; ++n)
            runtime.block_on(registry.write([&](om::OrgModelMap& m) { return m.emplace(entry(n).info.account_id, entry(n)).second; }));
        std::atomic<std::int64_t> worst_read{0}, worst_write{0};
        std::vector<std::vector<std::int64_t>> read_waits(kReaders, std::vector<std::int64_t>(kReadsPerReader));
        std::atomic<int> running{kReaders + 1};
        std::promise<void> done;
        auto finish = [&] {
            if (--running == 0) done.set_value();
        };
        auto note = [](std::atomic<std::int64_t>& worst, Clock::duration d) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
            auto seen = worst.load();
            while (ns > seen && !worst.compare_exchange_weak(seen, ns)) {}
        };
        const auto started = Clock::now();
        for (int r = 0; r < kReaders; ++r) {
            boost::asio::co_spawn(runtime.executor(), [&, r]() -> boost::asio::awaitable<void> {
                for (int i = 0; i < kReadsPerReader; ++i) {
                    const std::string key = "box-" + std::to_string((i + r) % kMailboxes);
                    const auto asked = Clock::now();
                    auto gateway = co_await registry.read([&](const om::OrgModelMap& m) {
                        auto found = m.find(key);
                        return found == m.end() ? nullptr : found->second.gateway;
                    });
                    const auto waited = Clock::now() - asked;
                    note(worst_read, waited);
                    read_waits[r][i] = std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
                    benchmark::DoNotOptimize(gateway);
                }
                finish();
            }, boost::asio::detached);
        }
        boost::asio::co_spawn(runtime.executor(), [&]() -> boost::asio::awaitable<void> {
            for (int w = 0; w < writes; ++w) {
                auto fresh = entry(w % kMailboxes);
                co_await registry.write([&](om::OrgModelMap& m) {
                    const auto held = Clock::now();
                    m.insert_or_assign(fresh.info.account_id, std::move(fresh));
                    note(worst_write, Clock::now() - held);
                    return true;
                });
            }
            finish();
        }, boost::asio::detached);
        done.get_future().wait();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        reads_per_s = kReaders * kReadsPerReader / seconds;
        worst_read_us = std::max(worst_read_us, worst_read.load() / 1000.0);
        worst_write_us = std::max(worst_write_us, worst_write.load() / 1000.0);
        for (const auto& one : read_waits) waits.insert(waits.end(), one.begin(), one.end());
    }
    std::sort(waits.begin(), waits.end());
    p999_us = waits[waits.size() * 999 / 1000] / 1000.0;
    state.counters["read_wait_p50_us"] = waits[waits.size() / 2] / 1000.0;
    state.counters["read_wait_p999_us"] = p999_us;
    state.counters["reads_per_s"] = reads_per_s;
    state.counters["worst_read_wait_us"] = worst_read_us;
    state.counters["worst_write_hold_us"] = worst_write_us;
}
BENCHMARK(RegistryReads)->Arg(0)->Arg(kWrites)->ArgName("writes")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
