// The contacts rebuild over a store the size of a busy user's: 100,000 letters
// of about 3 KB of text each (300 MB of bodies, with quoted history and
// signature blocks), 3,000 correspondents and an address book. Reports the
// time of one rebuild and the process's peak resident memory, which must stay
// under 200 MB although the bodies alone would not fit. The store is generated
// once, in a child process so that its memory does not count, and reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/store/store.hpp"

namespace {

using vrk::store::Store;

constexpr int kLetters = 100'000;
constexpr int kPeople = 3'000;

const std::vector<std::string> kWords = {
    "договор", "счёт",    "оплата",  "встреча", "отчёт", "проект",  "поставка", "акт",     "сверка", "бюджет",
    "квартал", "план",    "задача",  "срок",    "смета", "клиент",  "заявка",   "invoice", "meeting", "report",
};

// Puts a line break before every thirteenth word, so lines hold 12 words: 150 words make 13 lines,
// the last of 6. A count of 0 gives an empty text.
std::string words(std::mt19937& rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out.push_back(i % 12 == 0 ? '\n' : ' ');
        out += kWords[rng() % kWords.size()];
    }
    return out;
}

std::string person(int p) { return "person" + std::to_string(p) + (p % 7 ? "@partner.ru" : "@gmail.com"); }

vrk::Status generate(Store& store) {
    // The fixed seed gives the same letters each time the store is generated.
    std::mt19937 rng(20240612);
    auto conn = store.lock();
    // One transaction holds all the inserts, which spares a commit for each of the 100,000
    // letters.
    VRK_TRY_ASSIGN(auto tx, vrk::store::Transaction::begin(*conn, vrk::store::Transaction::Kind::Immediate));
    VRK_TRY(conn->execute("INSERT INTO accounts (id, provider, email, label, created_at, sender_name) VALUES ('acc', "
                          "'custom', 'me@corp.ru', 'Работа', 0, 'Андрей Петров')"));
    std::int64_t boxes[3] = {};
    const char* roles[] = {"inbox", "sent", "junk"};
    for (int r = 0; r < 3; ++r) {
        VRK_TRY(conn->execute("INSERT INTO mailboxes (account_id, name, role) VALUES ('acc', ?1, ?1)", {roles[r]}));
        // Must be read before the next insert replaces it. The indexes follow `roles`: 0 inbox, 1
        // sent, 2 junk.
        boxes[r] = conn->last_insert_rowid();
    }
    // Every tenth person is in the address book, 300 in all.
    for (int p = 0; p < kPeople; p += 10)
        VRK_TRY(conn->execute("INSERT INTO book (account_id, email, name, phone, org, title) VALUES ('acc', ?1, ?2, '', "
                              "'ООО Партнёр', '')",
                              {person(p), "Контакт " + std::to_string(p)}));
    std::int64_t date = 1'600'000'000;
    for (int i = 0; i < kLetters; ++i) {
        const int sender = static_cast<int>(rng() % kPeople);
        // Seven in ten letters go to the inbox; of the rest, five in six to sent and one in six to
        // junk, so about 70,000, 25,000 and 5,000.
        const int box = rng() % 10 < 7 ? 0 : (rng() % 6 ? 1 : 2);
        // In a sent letter the drawn person is the recipient, and the account's own address
        // becomes the sender below.
        std::string to = box == 1 ? person(sender) : "me@corp.ru";
        for (int extra = static_cast<int>(rng() % 3); extra > 0; --extra) to += ", " + person(static_cast<int>(rng() % kPeople));
        const std::string cc = rng() % 3 ? "" : person(static_cast<int>(rng() % kPeople)) + ", boss@corp.ru";
        std::string body = words(rng, 150);
        // About a third of the letters carry a signature. The phone's ending runs from 10 to 99,
        // so it always has two digits: sender 95 gives 15.
        if (rng() % 3 == 0)
            body += "\n--\nКонтакт " + std::to_string(sender) + "\nМенеджер по закупкам\n+7 (495) 123-45-" +
                    std::to_string(10 + sender % 90);
        body += "\n\n12.03.2024, 10:15, Иван <ivan@corp.ru>:\n> " + words(rng, 150);
        // Steps of 1 to 600 seconds keep the dates strictly rising with the uid.
        date += 1 + static_cast<std::int64_t>(rng() % 600);
        VRK_TRY(conn->execute(
            "INSERT INTO messages (account_id, mailbox_id, uid, from_name, from_addr, to_addrs, cc_addrs, subject, "
            "date, body_text) VALUES ('acc', ?1, ?2, ?3, ?4, ?5, ?6, 'Тема', ?7, ?8)",
            {boxes[box], i + 1, box == 1 ? "Андрей Петров" : "Контакт " + std::to_string(sender),
             box == 1 ? "me@corp.ru" : person(sender), to, cc, date, body}));
    }
    return tx.commit();
}

// The file is reused whenever its letter count matches, so a change to `generate` that keeps the
// count needs a new name here, or the old letters are measured.
std::string store_path() {
    const auto dir = std::filesystem::temp_directory_path() / "vrk-bench";
    std::filesystem::create_directories(dir);
    return (dir / "contacts-100k-v1.sqlite").string();
}

// A failed query counts as 0, which makes the caller generate the store anew.
std::int64_t letter_count(Store& store) {
    auto conn = store.lock();
    auto n = conn->query_row("SELECT COUNT(*) FROM messages", {}, [](const vrk::store::Row& r) { return r.integer(0); });
    return n ? *n : 0;
}

// Generates the store in a child process, so that the parent's peak memory
// shows the rebuild alone.
void ensure_store() {
    {
        // The inner scope closes this store before the file is removed and the process forks.
        auto opened = Store::open_file(store_path());
        if (opened && letter_count(*opened) == kLetters) return;
    }
    std::filesystem::remove(store_path());
    const pid_t child = fork();
    if (child == 0) {
        auto opened = Store::open_file(store_path());
        // _exit skips the exit handlers and stream buffers inherited from the parent; the status
        // is all the child reports.
        _exit(opened && generate(*opened) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the bench store was not generated");
}

// This is a high-water mark that never falls, so it covers everything the process has done so far.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void RebuildContacts100k(benchmark::State& state) {
    ensure_store();
    auto opened = Store::open_file(store_path());
    if (!opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    // Taken after opening the store: only a rise above this value can be put down to the rebuilds.
    const double before = peak_rss_mb();
    std::uint64_t rows = 0;
    for (auto _ : state) {
        auto written = vrk::mail::rebuild_contacts(*opened);
        if (!written) {
            state.SkipWithError(written.error().text().c_str());
            break;
        }
        rows = *written;
    }
    state.counters["contacts"] = static_cast<double>(rows);
    state.counters["peak_rss_mb_before"] = before;
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

// The three passes rebuild over the same open store.
BENCHMARK(RebuildContacts100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
