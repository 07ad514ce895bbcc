// The desktop window's costs under Xvfb: cold start to the first answered
// `accounts` call, a bridge round trip with 1 KB and 1 MB answers, events per
// second into the page, and the asset handler for the page skeleton and a
// 3 MB script. Run by hand; needs the xvfb package.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "app/window/asset_answer.hpp"
#include "app/window/window_config.hpp"
#include "core/events/emit.hpp"
#include "core/mail/accounts_list.hpp"
#include "core/store/store.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

// A script-like text of `size` bytes that compresses about as well as a bundle.
std::string script_text(std::size_t size) {
    std::mt19937 random(7);
    static const char* words[] = {"const ", "let ", "function ", "return ", "=> ", "this.", "state", "mail", "{", "}",
                                  "(", ");\n", "await ", "if (", "else ", "\"Входящие\"", "letter", "0x", "7f", ", "};
    std::string text;
    while (text.size() < size) text += words[random() % std::size(words)];
    text.resize(size);
    return text;
}

std::map<std::string, std::string> bench_files() {
    auto files = test::placeholder_files();
    files["/assets/index-DQfwyOPU.js"] = script_text(3 * 1024 * 1024);
    return files;
}

void BM_AssetAnswer(benchmark::State& state, const char* uri, bool keep) {
    static test::OwnedAssetTable kept(bench_files());
    // Nothing kept: every request decompresses, as the first one does.
    static test::OwnedAssetTable unkept(bench_files(), SIZE_MAX);
    auto& assets = keep ? kept : unkept;
    window::AssetSite site{&assets.table(), window::kAppOrigin, window::kContentSecurityPolicy,
                           {{window::PageHash::Kind::Script, window::sha256_source("x")}}};
    for (auto _ : state) benchmark::DoNotOptimize(window::answer_asset_request(site, uri));
}
BENCHMARK_CAPTURE(BM_AssetAnswer, index_html, "vrk://localhost/index.html", true);
BENCHMARK_CAPTURE(BM_AssetAnswer, script_3mb_kept, "vrk://localhost/assets/index-DQfwyOPU.js", true);
BENCHMARK_CAPTURE(BM_AssetAnswer, script_3mb_first, "vrk://localhost/assets/index-DQfwyOPU.js", false);

commands::CommandTable bench_table() {
    commands::CommandTable table;
    table.sync<"text_of", "n">([](std::int64_t n) { return std::string(static_cast<std::size_t>(n), 'a'); });
    return table;
}

void BM_BridgeRoundTrip(benchmark::State& state) {
    static commands::CommandTable table = bench_table();
    static test::OwnedAssetTable assets(test::placeholder_files());
    test::WindowUnderTest window(table, assets.table());
    const std::string call = "window.__VRK__.invoke('text_of', {n: " + std::to_string(state.range(0)) + "}).then(t => t.length)";
    for (auto _ : state) {
        const auto answer = window.await_js(call);
        if (answer != "{\"ok\":" + std::to_string(state.range(0)) + "}") state.SkipWithError(answer.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BridgeRoundTrip)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventsIntoThePage(benchmark::State& state) {
    static commands::CommandTable table = bench_table();
    static test::OwnedAssetTable assets(test::placeholder_files());
    test::WindowUnderTest window(table, assets.table());
    window.eval("window.__seen = 0; window.__VRK__.listen('mail-updated', () => { window.__seen++; }); 0");
    const int batch = 1000;
    long long total = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) (void)events::emit_mail_updated(window.main(), static_cast<std::uint32_t>(i));
        total += batch;
        const std::string want = std::to_string(total);
        if (!test::pump_until([&] { return window.eval("window.__seen") == want; })) state.SkipWithError("events lost");
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_EventsIntoThePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to the page's first answered `accounts`: the window, the web
// process, the page from the table, the bridge and the store read.
void BM_ColdStartToAccounts(benchmark::State& state) {
    // The application's table with `accounts` as the mail account commands will
    // register it: a blocking store read of every account on the runtime.
    static const commands::CommandTable table = [] {
        auto table = commands::application_commands();
        if (!table.find("accounts"))
            table.async<"accounts">([](shell::AppState& state) { return mail::list_accounts(state.store()); });
        return table;
    }();
    static test::OwnedAssetTable assets(test::placeholder_files());
    const std::string folder = "/tmp/vrk-window-bench";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto store = store::Store::open_file(folder + "/vrk.sqlite");
        if (!store) return state.SkipWithError(store.error().text().c_str());
        test::WindowUnderTest window(table, assets.table());
        window.managed().manage(std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*store))));
        const auto answer = window.await_js("window.__VRK__.invoke('accounts', {})");
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (answer.rfind("{\"ok\":", 0) != 0) return state.SkipWithError(answer.c_str());
        state.SetIterationTime(took);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ColdStartToAccounts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrk

BENCHMARK_MAIN();
