// Storing fetched letters into a store the size of a busy user's (100,000
// letters, conversations with thread keys): batches of 50 realistic letters,
// a third of them replies, as the synchronisation hands them over. The base
// store is generated once into the temp folder and copied afresh for each run;
// the copy keeps thread totals, as a store that has shown a folder does (with
// the argument 0 it does not, to show what keeping them costs), and thread links.
// With split_ahead 1 the letters come with their words split for the full-text
// index, as the synchronisation hands them over; with 0 storing splits them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/letters/thread_keys.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"
#include "tests/support/busy_store.hpp"

namespace {

using vrk::mail::ParsedLetter;
using vrk::store::Store;

// Measures insert_messages on a private copy of a large generated store. The base file is built
// once, marked as complete and reused; each run copies it, optionally prepares the thread totals,
// and makes all the new letters before timing starts. The timed loop then stores one batch per
// iteration, moving through the prepared letters without using one twice. Fixed random seeds keep
// the data the same from run to run, and the new letters rely on the UIDs, message ids and dates
// that the generator gave the stored ones.
constexpr int kLetters = 100'000;
constexpr int kPartners = 2'000;
constexpr int kBatch = 50;
constexpr int kBatches = 200;
constexpr std::int64_t kStart = 1'600'000'000;

const std::vector<std::string> kWords = {
    "договор",  "счёт",    "оплата", "встреча",      "отчёт",       "проект",
    "поставка", "акт",     "сверка", "бюджет",       "квартал",     "план",
    "задача",   "срок",    "клиент", "заявка",       "смета",       "контракт",
    "invoice",  "meeting", "report", "согласование", "презентация", "delivery",
};

std::string words(std::mt19937& rng, int count) { return vrk::test::random_words(rng, kWords, count); }

std::string partner(int n) {
    return "partner" + std::to_string(n) + "@supplier" + std::to_string(n % 40) + ".ru";
}

// A body of a few paragraphs, with a quoted tail in replies.
std::string body(std::mt19937& rng, bool reply) {
    std::string out = "Добрый день!\r\n\r\n";
    for (int p = 0; p < 4; ++p) out += words(rng, 25) + ".\r\n\r\n";
    out += "С уважением,\r\nИван Петров\r\n";
    if (reply) out += "\r\n> " + words(rng, 30) + "\r\n> " + words(rng, 30) + "\r\n";
    return out;
}

// What a later reply needs from the first letter of its conversation: the subject, that letter's
// message id and the partner. Subject and root id together form the thread key.
struct Conversation {
    std::string subject;
    std::string root_id;
    int partner = 0;
};

// Fills an empty store inside one transaction, so the letters and the completion marker are
// committed together or not at all.
vrk::Status generate(Store& store) {
    std::mt19937 rng(20250701);
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx,
                   vrk::store::Transaction::begin(*conn, vrk::store::Transaction::Kind::Immediate));
    VRK_TRY(
        conn->exec_batch("INSERT INTO accounts (id, provider, email, label, created_at) "
                         "VALUES ('acc', 'custom', 'me@corp.ru', 'Я', 0);"
                         "INSERT INTO mailboxes (id, account_id, name, role) "
                         "VALUES (1, 'acc', 'INBOX', 'inbox'), (2, 'acc', 'Sent', 'sent');"));
    std::vector<Conversation> conversations;
    std::int64_t date = kStart;
    for (int i = 0; i < kLetters; ++i) {
        date += 1 + static_cast<std::int64_t>(rng() % 500);
        // The first letter cannot be a reply, since there is no conversation yet; after that about
        // one in three is. This check also keeps the size used as a divisor below from being zero.
        const bool reply = !conversations.empty() && rng() % 3 == 0;
        const std::string mid = "m" + std::to_string(i) + "@corp.ru";
        if (!reply)
            conversations.push_back({words(rng, 3) + " " + std::to_string(i), mid,
                                     static_cast<int>(rng() % kPartners)});
        // Replies go to one of the latest 300 conversations. With 1,000 of them the index runs
        // from 999 down to 700; with 10, from 9 down to 0. The reference is good only until the
        // next push_back, so it must not outlive this iteration.
        const Conversation& c =
            reply ? conversations[conversations.size() - 1 -
                                  rng() % std::min<std::size_t>(conversations.size(), 300)]
                  : conversations.back();
        // One letter in five is sent: it goes to mailbox 2, and sender and recipient change
        // places.
        const bool sent = rng() % 5 == 0;
        const std::string text = body(rng, reply);
        VRK_TRY(conn->execute(
            "INSERT INTO messages (account_id, mailbox_id, uid, message_id, from_name, from_addr, "
            "to_addrs, subject, date, snippet, body_text, seen, thread_key, refs, class, "
            "full_loaded, size) "
            "VALUES ('acc', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11, ?12, 'person', 1, "
            "?13)",
            {sent ? 2 : 1, i + 1, mid, sent ? "Я" : "Партнёр " + std::to_string(c.partner),
             sent ? "me@corp.ru" : partner(c.partner), sent ? partner(c.partner) : "me@corp.ru",
             reply ? "Re: " + c.subject : c.subject, date,
             std::string(vrk::text::prefix_chars(text, 160)), text,
             "s:" + c.subject + "|" + c.root_id, reply ? c.root_id : "",
             static_cast<std::int64_t>(text.size())}));
    }
    // Written last and in the same transaction, so an interrupted generation leaves no marker and
    // base_file builds the store again.
    VRK_TRY(conn->execute("INSERT INTO settings (key, value) VALUES ('bench_complete', '1')"));
    return tx.commit();
}

// Returns the path of the finished base store, generating it if needed. A marked file is reused
// without a look at its contents, so a change to generate shows only once the old file is removed
// or the file name is changed.
std::filesystem::path base_file() {
    const auto dir = std::filesystem::temp_directory_path() / "vrk-bench";
    std::filesystem::create_directories(dir);
    const auto path = dir / "insert-base-100k-v3.sqlite";
    {
        auto opened = Store::open_file(path.string());
        if (!opened) throw std::runtime_error(opened.error().text());
        // A failed read of the marker counts as no marker and leads to a new generation. The
        // enclosing block closes this store before its files are removed.
        auto done = opened->get_setting("bench_complete");
        if (done && *done) return path;
    }
    // The empty suffix stands for the database file itself. Its log and shared-memory files must
    // go with it, as they belong to the old contents.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    auto opened = Store::open_file(path.string());
    if (!opened) throw std::runtime_error(opened.error().text());
    auto status = generate(*opened);
    if (!status) throw std::runtime_error(status.error().text());
    // Taken only after generate has returned and given up its own lock. The checkpoint below moves
    // the log into the main file, which matters because a run copies that file alone.
    auto conn = opened->lock();
    // A store that has stored letters has their thread links.
    if (auto linked = vrk::mail::keep_thread_links(*conn); !linked) throw std::runtime_error(linked.error().text());
    (void)conn->exec_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    return path;
}

// The letters of the runs: new conversations and replies to stored letters,
// half with an HTML body and one in five with an attachment.
std::vector<ParsedLetter> fetched_letters(int count) {
    std::mt19937 rng(7);
    std::vector<ParsedLetter> letters;
    // Stored dates advance by 1 to 500 a letter, about 250 on average, so the new letters begin
    // near where the stored ones end, at 1,625,000,000.
    std::int64_t date = kStart + static_cast<std::int64_t>(kLetters) * 250;
    for (int i = 0; i < count; ++i) {
        ParsedLetter l;
        const bool reply = rng() % 3 == 0;
        const int n = static_cast<int>(rng() % kPartners);
        // Stored UIDs end at 100,000, so the new ones start at 100,001 and do not collide with
        // them.
        l.uid = static_cast<std::uint32_t>(kLetters + 1 + i);
        l.message_id = "new" + std::to_string(i) + "@supplier.ru";
        l.from_name = "Партнёр " + std::to_string(n);
        // The same address that partner(n) gives, but with capitals, so the new letters do not
        // match the stored sender byte for byte.
        l.from_addr = "Partner" + std::to_string(n) + "@Supplier" + std::to_string(n % 40) + ".ru";
        l.to_addrs = "me@corp.ru";
        if (rng() % 4 == 0) l.cc_addrs = "boss@corp.ru, " + partner((n + 1) % kPartners);
        if (reply) {
            // Picks a parent among the last 5,000 stored letters, m95000 to m99999. The id has to
            // be spelled as generate spells it; the subject does not match the parent's, so only
            // refs points to it.
            const int parent = kLetters - 1 - static_cast<int>(rng() % 5'000);
            l.refs = {"m" + std::to_string(parent) + "@corp.ru"};
            l.subject = "Re: тема ответа " + std::to_string(i);
        } else {
            l.subject = words(rng, 3) + " " + std::to_string(rng() % 500);
        }
        l.body_text = body(rng, reply);
        if (rng() % 2 == 0) l.body_html = "<html><body><p>" + l.body_text + "</p></body></html>";
        if (rng() % 5 == 0)
            l.attachments = {{"Счёт № " + std::to_string(i) + ".pdf", 48'213, "application/pdf"}};
        date += 1 + static_cast<std::int64_t>(rng() % 300);
        l.date = date;
        l.size = static_cast<std::int64_t>(l.body_text.size() * 2);
        l.full_loaded = true;
        l.letter_class = rng() % 10 == 0 ? "" : "person";
        letters.push_back(std::move(l));
    }
    return letters;
}

void InsertBatchesOf50Into100kStore(benchmark::State& state) {
    const auto base = base_file();
    const auto work = std::filesystem::temp_directory_path() / "vrk-bench" / "insert-work.sqlite";
    // copy_file refuses to overwrite an existing file, and a log left by an earlier run must not
    // be paired with the new copy.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(work.string() + suffix);
    std::filesystem::copy_file(base, work);
    auto opened = Store::open_file(work.string());
    if (!opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    if (state.range(0) == 1) {
        if (auto kept = vrk::mail::prepare_thread_totals(*opened); !kept) {
            state.SkipWithError(kept.error().text().c_str());
            return;
        }
    }
    // 50 times 200 gives 10,000 letters, exactly what the fixed iteration count uses up. Making
    // them, and splitting their words when asked, happens before the timed loop.
    auto letters = fetched_letters(kBatch * kBatches);
    if (state.range(1) == 1)
        for (auto& letter : letters) vrk::mail::split_index_words(letter);
    // Pages written to the log and pages read past the page cache: counts that
    // a busy machine does not blur, unlike the times.
    auto page_counts = [&] {
        auto conn = opened->lock();
        int written = 0, missed = 0, high = 0;
        // The last argument, 0, leaves SQLite's counters running, so they cover the connection's
        // whole life. Taking the difference of two readings leaves out the pages used while
        // preparing the totals.
        sqlite3_db_status(conn->handle(), SQLITE_DBSTATUS_CACHE_WRITE, &written, &high, 0);
        sqlite3_db_status(conn->handle(), SQLITE_DBSTATUS_CACHE_MISS, &missed, &high, 0);
        return std::make_pair(written, missed);
    };
    const auto pages_before = page_counts();
    std::size_t next = 0;
    // The machine may be shared: the fastest batch tells what one batch costs
    // when nothing else runs.
    double fastest = 1e9;
    for (auto _ : state) {
        if (next + kBatch > letters.size()) {
            state.SkipWithError("the prepared letters ran out");
            break;
        }
        // Copying the letters falls within the iteration time that the library reports, but before
        // the clock behind the fastest batch starts.
        const std::vector<ParsedLetter> batch(
            letters.begin() + static_cast<std::ptrdiff_t>(next),
            letters.begin() + static_cast<std::ptrdiff_t>(next + kBatch));
        next += kBatch;
        const auto began = std::chrono::steady_clock::now();
        auto stored = vrk::mail::insert_messages(*opened, "acc", 1, batch);
        fastest = std::min(
            fastest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        // A batch stored only in part also ends the run, as its time would not be that of 50
        // letters.
        if (!stored || *stored != kBatch) {
            state.SkipWithError(stored ? "a letter was not stored" : stored.error().text().c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next));
    const auto pages_after = page_counts();
    // At least 1, so that a loop that ended before its first batch does not divide by zero.
    const double letters_done = std::max<double>(1.0, static_cast<double>(next));
    state.counters["pages_written_per_letter"] = (pages_after.first - pages_before.first) / letters_done;
    state.counters["pages_read_per_letter"] = (pages_after.second - pages_before.second) / letters_done;
    // For example, a fastest batch of 0.01 s gives 5,000 letters per second.
    state.counters["fastest_batch_letters_per_s"] = kBatch / fastest;
}

// The first pair of arguments is the reference, and each of the other two switches off one option.
// The iteration count must stay at kBatches, or the prepared letters run out.
BENCHMARK(InsertBatchesOf50Into100kStore)
    ->ArgNames({"thread_totals", "split_ahead"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(kBatches)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
