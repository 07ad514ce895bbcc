// Store opening times: an existing store opened as the application opens it at
// every start (migrations checked, the repairs of stored data, the sends an
// ended run left, the mailboxes' own servers), empty and holding 10,000 and
// 100,000 generated letters; and a fresh file through all migrations (the first
// start). The letter stores are generated once into the temp folder, through
// the parser and the storing of the synchronisation, and reused by later runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/shell/application_store.hpp"
#include "app/startup/app_setup.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/store/store.hpp"
#include "tests/support/generated_letters.hpp"

namespace {

using vrk::store::Store;

constexpr std::size_t kLettersPerBatch = 200;
// Letters sent later by the user stay in the queue's table with their whole
// letter, attachments included; the check for sends an ended run left must not
// read them.
constexpr int kSentLaterLetters = 200;
constexpr std::size_t kSentLaterPayload = 100'000;

std::filesystem::path bench_folder() {
    auto dir = std::filesystem::temp_directory_path() / "vrk-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

void remove_store(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

vrk::Status fill(Store& store, std::size_t letters) {
    {
        auto conn = store.lock();
        VRK_TRY(conn->exec_batch(
            "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('acc', 'custom', "
            "'bench@example.org', 'Я', 0);"
            "INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, 'acc', 'INBOX', 'inbox');"));
    }
    std::mt19937 random(42);
    std::vector<vrk::mail::ParsedLetter> batch;
    for (std::size_t i = 0; i < letters; ++i) {
        const std::string raw = vrk::test::generated_letter(i, random);
        VRK_TRY_ASSIGN(auto parsed, vrk::mail::parse_letter(static_cast<std::uint32_t>(i + 1), raw, true, 0,
                                                            static_cast<std::int64_t>(raw.size()), true));
        batch.push_back(std::move(parsed));
        if (batch.size() == kLettersPerBatch || i + 1 == letters) {
            VRK_TRY(vrk::mail::insert_messages(store, "acc", 1, batch));
            batch.clear();
        }
    }
    VRK_TRY(vrk::mail::rebuild_contacts(store));
    auto conn = store.lock();
    const std::string payload = R"({"to":"client@firma.example","subject":"Отчёт","body":")" +
                                std::string(kSentLaterPayload, 'x') + R"("})";
    for (int i = 0; i < kSentLaterLetters; ++i) {
        VRK_TRY(conn->execute(
            "INSERT INTO scheduled (account_id, payload, send_at, status, created_at, sent_at) VALUES ('acc', ?1, "
            "0, 'sent', 0, 0)",
            {payload}));
    }
    VRK_TRY(conn->execute("INSERT INTO settings (key, value) VALUES ('bench_complete', '1')"));
    return conn->exec_batch("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The data folder of a store with `letters` generated letters (none: an empty
// store that has been opened once).
std::filesystem::path data_folder(std::size_t letters) {
    const auto folder = bench_folder() / ("open-" + std::to_string(letters) + "-v1");
    std::filesystem::create_directories(folder);
    const auto file = folder / vrk::shell::kStoreFileName;
    {
        auto opened = Store::open_file(file.string(), vrk::mail::store_open_hooks());
        if (!opened) throw std::runtime_error(opened.error().text());
        if (letters == 0) return folder;
        auto done = opened->get_setting("bench_complete");
        if (done && *done) return folder;
    }
    remove_store(file);
    auto opened = Store::open_file(file.string(), vrk::mail::store_open_hooks());
    if (!opened) throw std::runtime_error(opened.error().text());
    if (auto filled = fill(*opened, letters); !filled) throw std::runtime_error(filled.error().text());
    return folder;
}

// One start of the application as far as the store goes; closing the store
// again (as the application does when it ends) is not timed.
void OpenAsTheApplicationDoes(benchmark::State& state) {
    const auto folder = data_folder(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto store = vrk::shell::open_application_store(folder);
        if (!store) {
            state.SkipWithError(store.error().text().c_str());
            break;
        }
        vrk::startup::load_custom_servers(**store);
        state.PauseTiming();
        store->reset();
        state.ResumeTiming();
    }
}

void CreateFreshStore(benchmark::State& state) {
    const auto file = bench_folder() / "fresh.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        remove_store(file);
        state.ResumeTiming();
        auto store = Store::open_file(file.string(), vrk::mail::store_open_hooks());
        if (!store) state.SkipWithError(store.error().text().c_str());
        benchmark::DoNotOptimize(store);
    }
    remove_store(file);
}

}  // namespace

BENCHMARK(OpenAsTheApplicationDoes)
    ->Arg(0)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(CreateFreshStore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
