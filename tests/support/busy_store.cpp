/*
 * Fills an SQLite store with synthetic letters and hands benchmarks an open handle to it. Control
 * enters at open_busy_store, which counts the letters already in the file and calls
 * generate_busy_store when the number differs from kBusyStoreLetters. Generation writes accounts
 * and folders first, since the letters refer to their row ids, and commits once at the end. All
 * random choices draw from one generator in a fixed order, so adding, removing or moving a draw
 * changes the data that follows it.
 */
#include "tests/support/busy_store.hpp"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/text/unicode.hpp"

namespace vrk::test {
namespace {

const std::vector<std::string> kWords = {
    "договор", "счёт", "оплата", "встреча", "отчёт", "проект", "поставка", "акт", "сверка", "бюджет",
    "квартал", "план", "задача", "срок", "согласование", "презентация", "клиент", "заявка", "смета", "контракт",
    "invoice", "meeting", "report", "draft", "review", "update", "delivery", "budget", "schedule", "contract",
};

std::string words(std::mt19937& rng, int count) { return random_words(rng, kWords, count); }

}  // namespace

// The vocabulary must hold at least one word, as its size is the divisor. A count of zero or less
// gives an empty string.
std::string random_words(std::mt19937& rng, std::span<const std::string> vocabulary, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out.push_back(' ');
        out += vocabulary[rng() % vocabulary.size()];
    }
    return out;
}

Status generate_busy_store(store::Store& store) {
    // The standard fixes the output sequence of mt19937 for a seed, and plain remainders are used
    // because the results of the standard distributions differ between libraries.
    std::mt19937 rng(20240501);
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
    const char* roles[] = {"inbox", "sent", "archive", "trash", "junk"};
    // Percentages parallel to the roles above. They must add up to 100, or the walk that picks a
    // role below could run past the end.
    const int role_weights[] = {60, 20, 10, 5, 5};
    // Row ids by account, then role: account 2 and "archive" (2) stand at 2 * 5 + 2 = 12.
    std::vector<std::int64_t> boxes;
    for (int a = 0; a < kBusyStoreAccounts; ++a) {
        const std::string account = "acc" + std::to_string(a);
        VRK_TRY(conn->execute(
            "INSERT INTO accounts (id, provider, email, label, created_at) VALUES (?1, 'custom', ?2, ?1, 0)",
            {account, account + "@corp.ru"}));
        for (const char* role : roles) {
            VRK_TRY(conn->execute("INSERT INTO mailboxes (account_id, name, role) VALUES (?1, ?2, ?2)",
                                  {account, role}));
            boxes.push_back(conn->last_insert_rowid());
        }
    }
    // Senders are drawn from person0 to person1999, so about one letter in four comes from an
    // address listed here.
    for (int p = 0; p < 500; ++p)
        VRK_TRY(conn->execute("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES (?1, 'acc0', "
                              "'person', ?2, 0)",
                              {"person" + std::to_string(p) + "@partner.ru", "Сотрудник " + std::to_string(p)}));
    // Letters of one conversation share the account and mostly the folder; one
    // letter in ten has no thread key, as letters from before the keys had.
    std::int64_t date = 1'600'000'000;
    int thread = 0, left_in_thread = 0, account = 0, role = 0;
    for (int i = 0; i < kBusyStoreLetters; ++i) {
        // The counter starts at 0, so the first letter opens a conversation. A draw of 2 gives
        // three letters: the opener, then two that see 2 and 1; the next sees 0 and opens a new
        // one.
        const bool starts_thread = left_in_thread-- <= 0;
        if (starts_thread) {
            ++thread;
            left_in_thread = static_cast<int>(rng() % 5);
            account = static_cast<int>(rng() % kBusyStoreAccounts);
        }
        if (starts_thread || rng() % 3 == 0) {
            // A pick of 85 loses 60, then 20, and the remaining 5 is below 10, so the role is 2,
            // "archive".
            int pick = static_cast<int>(rng() % 100);
            role = 0;
            while (pick >= role_weights[role]) pick -= role_weights[role++];
        }
        // Each step is at least 1, so no two letters share a date and date order equals insertion
        // order.
        date += 1 + static_cast<std::int64_t>(rng() % 600);
        const std::string sender = "person" + std::to_string(rng() % 2000) + "@partner.ru";
        const std::string subject = words(rng, 4);
        std::string body = words(rng, 80);
        if (rng() % 100 == 0) body += " рекламация";  // the rare word a search looks for
        const bool attachment = rng() % 5 == 0;
        // C++ evaluates a braced list from left to right, so the draws inside it keep their order;
        // as plain function arguments they would have no such guarantee.
        VRK_TRY(conn->execute(
            "INSERT INTO messages (account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, cc_addrs, "
            "subject, date, snippet, body_text, attachments, seen, thread_key, pending) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
            {"acc" + std::to_string(account), boxes[static_cast<std::size_t>(account * 5 + role)], i + 1,
             "<m" + std::to_string(i) + "@corp.ru>", rng() % 3 ? "Партнёр " + std::to_string(rng() % 2000) : "",
             sender, "acc" + std::to_string(account) + "@corp.ru", rng() % 4 ? "" : "boss@corp.ru, team@corp.ru",
             subject, date, std::string(text::prefix_chars(body, 120)), body,
             attachment ? R"([{"name":"файл.pdf","size":1024,"mime":"application/pdf"}])" : "[]",
             rng() % 10 < 7 ? 1 : 0, rng() % 10 ? store::SqlParam("t" + std::to_string(thread)) : nullptr,
             rng() % 1000 == 0 ? store::SqlParam("archive") : nullptr}));
        // Must directly follow the letter's insert, because last_insert_rowid() is what ties the
        // alert to that letter.
        if (rng() % 500 == 0)
            VRK_TRY(conn->execute("INSERT INTO alerts (message_id, kind, payload, created_at) VALUES (?1, "
                                  "'requisites_changed', '{}', 0)",
                                  {conn->last_insert_rowid()}));
    }
    return tx.commit();
}


store::Store* open_busy_store(const std::string& path) {
    // SQLite creates a missing file but not a missing folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto opened = store::Store::open_file(path);
    if (!opened) throw std::runtime_error(opened.error().text());
    auto* store = new store::Store(std::move(*opened));
    std::int64_t count = 0;
    {
        // The block ends the lock before generate_busy_store takes its own. A failed count leaves
        // 0 and so leads to generation.
        auto conn = store->lock();
        auto n = conn->query_row("SELECT COUNT(*) FROM messages", {}, [](const store::Row& r) { return r.integer(0); });
        if (n) count = *n;
    }
    if (count != kBusyStoreLetters) {
        auto status = generate_busy_store(*store);
        if (!status) throw std::runtime_error(status.error().text());
    }
    return store;
}

// An existing file is judged by its letter count alone, so changed generation with the same count
// reaches the benchmarks only under a new file name.
std::string busy_store_path() {
    return (std::filesystem::temp_directory_path() / "vrk-bench" / "letters-100k-v3.sqlite").string();
}

}  // namespace vrk::test
