// The letter writer's own costs: building the thread text a model reads for
// threads of 500 to 2,000 letters (the cost should grow with the thread's
// length alone, the limit cutting the blocks early); and the rate of
// "ask-event" pieces of a 4,000-piece answer through the dispatcher into the
// headless shell's output, from a model that hands its pieces over at once and
// from the scripted OpenAI-compatible provider over loopback HTTPS.
#include <benchmark/benchmark.h>

#include <sstream>

#include "app/commands/writer_commands.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/headless_shell.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "core/writer/thread_text.hpp"
#include "tests/writer/writer_identity.hpp"

namespace {

using namespace vrk;

std::vector<mail::MessageDetail> long_thread(std::size_t count) {
    std::vector<mail::MessageDetail> letters;
    for (std::size_t i = 0; i < count; ++i) {
        const bool own = i % 3 == 0;
        letters.push_back(test::letter({
            .id = static_cast<std::int64_t>(i + 1),
            .from_name = own ? "Александр Петров" : "Иван Сидоров",
            .from_addr = own ? "a.petrov@firma.ru" : "ivan@client.ru",
            .to = own ? "Иван <ivan@client.ru>" : "a.petrov@firma.ru",
            .cc = "Ольга <olga@client.ru>, sasha@home.ru",
            .body = "Добрый день, Иван!\nПришлите, пожалуйста, акт сверки за сентябрь до 15 октября.\n\n"
                    "01.10.2026, 10:15, Иван Сидоров <ivan@client.ru>:\n> Предыдущее письмо\n> ещё строка\n",
        }));
    }
    return letters;
}

// The thread is built once, before the timed loop, so the timing covers thread_prompt_text and not
// the building of letters. The count must be at least 1, because letters.back() is undefined on an
// empty vector.
void BM_ThreadPromptText(benchmark::State& state) {
    const auto letters = long_thread(static_cast<std::size_t>(state.range(0)));
    const auto identity = test::petrov();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = writer::thread_prompt_text(letters, identity, letters.back().summary.id);
        bytes = text.size();
        // Keeps the optimiser from discarding text whose contents nothing else here reads.
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThreadPromptText)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

constexpr int kPieces = 4'000;

// A model that has its whole answer ready: what is measured is our side alone.
class ReadyModel final : public gateway::LlmGateway {
public:
    std::string label() const override { return "ready"; }
    boost::asio::awaitable<Result<gateway::AskResult>> complete(gateway::ChatRequest) override {
        co_return CoreError::model("только поток");
    }
    // Hands over the pieces in a plain loop with no co_await, so the coroutine does not suspend
    // between the first and the last. The same pieces are gathered into answer.text: 4,000 times
    // 11 bytes of UTF-8 make 44,000. on_piece is a reference and must outlive the coroutine.
    boost::asio::awaitable<Result<gateway::AskResult>> stream(gateway::ChatRequest request,
                                                              const gateway::OnPiece& on_piece) override {
        gateway::AskResult answer;
        for (int i = 0; i < kPieces; ++i) {
            on_piece({gateway::StreamPiece::Kind::Text, "кусок "});
            answer.text += "кусок ";
        }
        answer.model = "ready";
        answer.sent = std::move(request.messages);
        co_return answer;
    }
};

// The headless shell writing into memory, with the writer's command and one letter.
struct HeadlessWriter {
    // An empty function tests false, so a call without an argument puts ReadyModel behind the
    // gateway; a given reader is installed instead. The model source is set before the state is
    // handed to managed.
    explicit HeadlessWriter(std::function<Result<gateway::Providers>()> providers = {}) {
        state = std::make_shared<shell::AppState>(mail.handle());
        if (providers) state->models().use_provider_reader(std::move(providers));
        else state->models().gateway().replace(std::make_shared<ReadyModel>());
        managed.manage(state);
        commands::register_writer_commands(table);
        letter = mail.add({.from_addr = "ivan@client.ru", .to = "a1@corp.ru", .body = "Пришлите договор."});
    }

    // One call; the shell's output and the number of its event lines.
    std::size_t write_once() {
        // Without this the output of earlier calls would stay in the buffer and their events would
        // be counted again.
        out.str({});
        json::Value args = {{"requestId", "r1"}, {"messageIds", {letter}}, {"task", "draft"},
                            {"instruction", ""},  {"selection", ""},         {"draft", ""}};
        auto slot = test::serve_into_slot(table, app, "writer_stream", std::move(args));
        const auto answer = slot->wait();
        // A failed command throws, so its time is not recorded as a fast answer.
        if (!answer.ok) throw std::runtime_error(answer.json);
        const std::string text = out.str();
        std::size_t events = 0;
        for (std::size_t at = text.find("\"ask-event\""); at != std::string::npos; at = text.find("\"ask-event\"", at + 1))
            ++events;
        return events;
    }

    // Declaration order matters: app is built from runtime, managed and shell, and shell from out,
    // so each must stand above its user. Destruction runs backwards, so runtime goes before the
    // states and the stream.
    test::MailStore mail;
    std::shared_ptr<shell::AppState> state;
    std::ostringstream out;
    shell::LineShell shell{out};
    shell::ManagedStates managed;
    shell::Runtime runtime{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::AppHandle app{runtime, managed, shell};
    commands::CommandTable table;
    std::int64_t letter = 0;
};

// Both rates count the pieces fed in, so 10 iterations make 40,000. events_per_call is what the
// last call's output held, which shows whether pieces and events match one to one.
void report(benchmark::State& state, std::size_t events) {
    state.SetItemsProcessed(state.iterations() * kPieces);
    state.counters["events_per_call"] = static_cast<double>(events);
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPieces), benchmark::Counter::kIsRate);
}

void BM_AskEventsFromAReadyModel(benchmark::State& state) {
    HeadlessWriter writer;
    std::size_t events = 0;
    for (auto _ : state) events = writer.write_once();
    report(state, events);
}
// The command runs on the runtime's threads while this one waits, so wall time is measured; the
// CPU time of the benchmark's own thread would miss that work.
BENCHMARK(BM_AskEventsFromAReadyModel)->UseRealTime()->Unit(benchmark::kMillisecond);

// bed is declared before writer and so outlives it, which the provider reader needs because it
// captures bed by reference. The script holds 4,000 content chunks and the closing one, 4,001 in
// all.
void BM_AskEventsFromTheProviderFake(benchmark::State& state) {
    test::GatewayBed bed;
    std::vector<std::string> pieces;
    for (int i = 0; i < kPieces; ++i) pieces.push_back(test::openai_chunk({{"content", "кусок "}}));
    pieces.push_back(test::kOpenAiDone);
    bed.fake.script("POST /v1/chat/completions", {test::event_stream(pieces)});
    HeadlessWriter writer([&]() -> Result<gateway::Providers> {
        gateway::Providers list;
        gateway::OpenAiCompatible api{.base_url = bed.fake.origin() + "/v1", .api_key = "k", .model = "fake-model"};
        list.items = {gateway::ProviderEntry{"p1", "Свой", gateway::GatewayConfig{api, {}}}};
        // Names the entry above by its id, so the two "p1" strings must stay equal.
        list.default_id = "p1";
        return list;
    });
    std::size_t events = 0;
    for (auto _ : state) events = writer.write_once();
    report(state, events);
}
BENCHMARK(BM_AskEventsFromTheProviderFake)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
