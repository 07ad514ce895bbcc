// The letter writer's own costs: building the thread text a model reads for
// threads of 500 to 2,000 letters (the cost should grow with the thread's
// length alone, the limit cutting the blocks early).
#include <benchmark/benchmark.h>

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

void BM_ThreadPromptText(benchmark::State& state) {
    const auto letters = long_thread(static_cast<std::size_t>(state.range(0)));
    const auto identity = test::petrov();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = writer::thread_prompt_text(letters, identity, letters.back().summary.id);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThreadPromptText)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
