// Word search beside notmuch on the same letters: a Maildir of generated Russian
// business mail (10,000 and 100,000 letters) is stored through our parser and
// letter storing and indexed by `notmuch new`; then each side answers, for a
// common and a rarer word, how many letters match and the newest 200 of them.
// Ours is the letter list's search (query_messages with the text, its total
// included); notmuch's is its own library in process (notmuch_search.py beside
// this file), asked for the same words as prefixes, as our search takes them,
// and as plain terms. Prints the median milliseconds of each and ours ÷ the
// faster of notmuch's, then ours for the window's own search (the inbox by
// threads). The letters, the store and notmuch's database are made
// once into the temp folder and reused by later runs. Needs notmuch and
// python3-notmuch2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/accounts/mailbox_rows.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/store/store.hpp"
#include "tests/support/business_letters.hpp"

namespace {

namespace fs = std::filesystem;
using vrk::store::Store;

constexpr const char* kAccount = "custom:bench";
constexpr std::size_t kBatch = 500;
constexpr int kRuns = 30;

// Words of the generated mail: one in most letters, one in about a fifth, one
// in a few percent.
const std::vector<std::string> kWords = {"ооо", "день", "менеджер", "рекламация"};

// Runs the program with its arguments (no shell) and answers what it wrote to
// its standard output; throws when it fails.
std::string run_program(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
    return text;
}

void check(const vrk::Status& status) {
    if (!status) throw std::runtime_error(status.error().text());
}

// Writes the Maildir and stores the same letters: the owner's into "sent", the
// rest into the inbox, as a first sync would.
void make_letters(const fs::path& dir, std::size_t count) {
    const fs::path cur = dir / "mail" / "INBOX" / "cur";
    fs::create_directories(cur);
    fs::create_directories(dir / "mail" / "INBOX" / "new");
    fs::create_directories(dir / "mail" / "INBOX" / "tmp");
    auto opened = Store::open_file((dir / "vrk.sqlite").string(), vrk::mail::store_open_hooks());
    if (!opened) throw std::runtime_error(opened.error().text());
    Store& store = *opened;
    check(vrk::mail::insert_account(store, kAccount, vrk::mail::MailProvider::Custom, "a.smirnova@korund-group.ru",
                                    "bench", 1));
    auto inbox = vrk::mail::ensure_mailbox(store, kAccount, "INBOX");
    auto sent = vrk::mail::set_mailbox_role(store, kAccount, "Sent", "sent");
    if (!inbox || !sent) throw std::runtime_error("no folders");
    vrk::test::BusinessMail mail(20250301);
    std::vector<vrk::mail::ParsedLetter> to_inbox, to_sent;
    const auto flush = [&](bool all) {
        for (auto* batch : {&to_inbox, &to_sent}) {
            if (batch->empty() || (!all && batch->size() < kBatch)) continue;
            auto stored = vrk::mail::insert_messages(store, kAccount, batch == &to_inbox ? inbox->id : sent->id, *batch);
            if (!stored) throw std::runtime_error(stored.error().text());
            batch->clear();
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        const auto letter = mail.next();
        std::ofstream(cur / (std::to_string(letter.date) + "." + std::to_string(i) + ".bench:2,S"), std::ios::binary)
            << letter.raw;
        auto parsed = vrk::mail::parse_letter(static_cast<std::uint32_t>(i + 1), letter.raw, true, letter.date,
                                              static_cast<std::int64_t>(letter.raw.size()), true);
        if (!parsed) throw std::runtime_error(parsed.error().text());
        (letter.sent ? to_sent : to_inbox).push_back(std::move(*parsed));
        flush(false);
    }
    flush(true);
}

void index_with_notmuch(const fs::path& dir) {
    std::ofstream(dir / "notmuch-config") << "[database]\npath=" << (dir / "mail").string()
                                          << "\n[new]\ntags=inbox;\n[maildir]\nsynchronize_flags=false\n";
    run_program({"notmuch", "--config=" + (dir / "notmuch-config").string(), "new", "--quiet"});
}

fs::path prepared(std::size_t count) {
    const fs::path dir = fs::temp_directory_path() / "vrk-bench" / ("search-" + std::to_string(count) + "-v1");
    if (fs::exists(dir / "complete")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto began = std::chrono::steady_clock::now();
    make_letters(dir, count);
    const auto stored = std::chrono::steady_clock::now();
    index_with_notmuch(dir);
    const auto indexed = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%zu letters: written and stored in %.0f s, notmuch new %.0f s\n", count,
                 std::chrono::duration<double>(stored - began).count(),
                 std::chrono::duration<double>(indexed - stored).count());
    std::ofstream(dir / "complete") << "1\n";
    return dir;
}

// The word left-aligned in `width` characters (printf counts bytes).
std::string padded(const std::string& word, std::size_t width) {
    std::size_t chars = 0;
    for (unsigned char c : word) chars += (c & 0xC0) != 0x80;
    return word + std::string(width > chars ? width - chars : 0, ' ');
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Measured {
    std::int64_t matches = 0;
    double ms = 0;
};

Measured ours(Store& store, vrk::mail::MessageQuery query) {
    Measured out;
    std::vector<double> times;
    for (int run = 0; run <= kRuns; ++run) {
        const auto began = std::chrono::steady_clock::now();
        auto page = vrk::mail::query_messages(store, query);
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        if (!page) throw std::runtime_error(page.error().text());
        out.matches = page->total;
        if (run > 0) times.push_back(took);  // the first run warms the caches
    }
    out.ms = median(times);
    return out;
}

// notmuch's answers by query text.
std::map<std::string, Measured> notmuch_in_process(const fs::path& dir, const std::vector<std::string>& queries) {
    std::vector<std::string> args = {"/usr/bin/python3", std::string(VRK_BENCH_DIR) + "/notmuch_search.py",
                                     (dir / "mail").string(), std::to_string(kRuns)};
    args.insert(args.end(), queries.begin(), queries.end());
    std::istringstream lines(run_program(args));
    std::map<std::string, Measured> out;
    std::string query;
    Measured m;
    while (lines >> query >> m.matches >> m.ms) out[query] = m;
    return out;
}

void compare(std::size_t count) {
    const fs::path dir = prepared(count);
    auto opened = Store::open_file((dir / "vrk.sqlite").string(), vrk::mail::store_open_hooks());
    if (!opened) throw std::runtime_error(opened.error().text());
    std::vector<std::string> queries;
    for (const auto& word : kWords) {
        queries.push_back(word + "*");
        queries.push_back(word);
    }
    const auto peer = notmuch_in_process(dir, queries);
    std::printf("\n%zu letters: newest 200 matches and their count, median of %d runs (ms)\n", count, kRuns);
    std::printf("%-12s %8s %8s | %10s %9s %9s | %8s\n", "word", "ours", "matches", "notmuch w*", "matches",
                "notmuch w", "ratio");
    for (const auto& word : kWords) {
        vrk::mail::MessageQuery query;
        query.text = word;
        query.limit = 200;
        const Measured mine = ours(*opened, query);
        const Measured& prefix = peer.at(word + "*");
        const Measured& plain = peer.at(word);
        std::printf("%s %8.2f %8lld | %10.2f %9lld %9.2f | %8.2f\n", padded(word, 12).c_str(), mine.ms,
                    static_cast<long long>(mine.matches), prefix.ms, static_cast<long long>(prefix.matches),
                    plain.ms, mine.ms / std::min(prefix.ms, plain.ms));
    }
    // The window's own search: the inbox's letters, one line per thread, the
    // count being of threads. notmuch has no folders of this kind to compare.
    std::printf("ours, the inbox by threads:\n");
    for (const auto& word : kWords) {
        vrk::mail::MessageQuery query;
        query.text = word;
        query.folder = "inbox";
        query.threads = true;
        const Measured mine = ours(*opened, query);
        std::printf("%s %8.2f %8lld threads\n", padded(word, 12).c_str(), mine.ms, static_cast<long long>(mine.matches));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {10'000, 100'000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
    }
    try {
        for (auto size : sizes) compare(size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "letter_search_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
