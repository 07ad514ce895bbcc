// The mail views in the real desktop window on a store the size of a busy user's
// (100,000 letters, the letter benchmarks' generated store): a list of 200 rows
// from the query to its paint, a click on a row to the painted letter, and
// scrolling through 2,000 rows, counting frames that took longer than two
// display refreshes. The page measures itself (performance.now, animation
// frames); the program drives it through WebKitWebDriver under Xvfb. Run by
// hand after building the executable with frontend/dist: bench/mail_window_bench.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/application_store.hpp"
#include "core/mail/analysis/analysis_selection.hpp"
#include "core/store/store.hpp"
#include "core/json/strict_parse.hpp"
#include "tests/support/busy_store.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/window/driven_window.hpp"

namespace {

using vrk::json::Value;

constexpr int kRuns = 15;
constexpr int kScrollRows = 2'000;

double median(std::vector<double> xs) {
    if (xs.empty()) return 0;
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

double p95(std::vector<double> xs) {
    if (xs.empty()) return 0;
    std::sort(xs.begin(), xs.end());
    return xs[static_cast<std::size_t>(0.95 * static_cast<double>(xs.size() - 1) + 0.5)];
}

std::vector<double> numbers(const Value& v) {
    std::vector<double> out;
    for (const auto& x : v) out.push_back(x.get<double>());
    return out;
}

// The generated store, with what its log still holds, copied in as the program's own store.
void copy_busy_store(const std::filesystem::path& data) {
    vrk::store::Store* store = vrk::test::open_busy_store(vrk::test::busy_store_path());
    const auto target = data / vrk::shell::kStoreFileName;
    if (target.string().find('\'') != std::string::npos)
        throw std::runtime_error("a quote in the data folder's path");
    {
        auto conn = store->lock();
        auto done = conn->exec_batch("VACUUM INTO '" + target.string() + "'");
        if (!done) throw std::runtime_error(done.error().text());
    }
    // A synced store has its letters classed as they arrive; the generated one has not, and
    // classing 100,000 letters in the background would be measured instead of the views.
    auto copy = vrk::store::Store::open_file(target.string());
    if (!copy) throw std::runtime_error(copy.error().text());
    auto classed = vrk::mail::classify_unclassified(*copy);
    if (!classed) throw std::runtime_error(classed.error().text());
}

// The bridge and the store alone: the list's own query asked directly, both orders.
constexpr const char* kQueryAlone = R"(
return (async () => {
const times = [];
for (const sort of ['date_desc', 'date_asc', 'date_desc', 'date_asc', 'date_desc']) {
  const t = performance.now();
  const a = await window.__VRK__.invoke('query_messages', { query: { folder: 'inbox', threads: true, filter: 'all', sort, limit: 200, offset: 0,
    accountIds: null, accountId: null, sender: null, recipient: null, text: null, dateFrom: null, dateTo: null, ids: null } });
  times.push(performance.now() - t, a.items.length);
}
return times;
})();
)";

// Every timed script starts with these: `until` resolves in the microtask after the DOM
// change that makes its test true, before any frame; `painted` resolves once the next
// frame has been drawn (a task queued from a frame's callback runs after its paint).
#define VRK_TIMING_PRELUDE                                                                           \
    "const until = (test) => new Promise((resolve) => {\n"                                          \
    "  if (test()) return resolve();\n"                                                             \
    "  const watch = new MutationObserver(() => { if (test()) { watch.disconnect(); resolve(); } });\n" \
    "  watch.observe(document.body, { childList: true, subtree: true, characterData: true });\n"     \
    "});\n"                                                                                          \
    "const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));\n"

// One flip of the list's order between newest and oldest first: the change asks the store
// for 200 rows, and the time runs until the frame with the new first row is drawn. The list
// draws its first screenful at once and the rest in the frames after.
constexpr const char* kListToPaint = "return (async () => {\n" VRK_TIMING_PRELUDE R"(
const sort = document.querySelector('select[aria-label="Сортировка"]');
const first = () => document.querySelector('.mail-list .row')?.dataset.id;
const before = first();
const t = performance.now();
sort.value = sort.value === 'date_desc' ? 'date_asc' : 'date_desc';
sort.dispatchEvent(new Event('change', { bubbles: true }));
await until(() => first() !== before);
await painted();
return performance.now() - t;
})();
)";

// The window's own floor: one row's text changed by hand until the frame with it is drawn,
// which is what any change on the screen costs here before the page does any work.
constexpr const char* kFloor = "return (async () => {\n" VRK_TIMING_PRELUDE R"(
const subject = document.querySelector('.mail-list .row .subject');
const was = subject.textContent;
const times = [];
for (let i = 0; i < 15; i++) {
  await painted();
  const t = performance.now();
  subject.textContent = i % 2 ? was : was + ' ·';
  await painted();
  times.push(performance.now() - t);
}
subject.textContent = was;
return times;
})();
)";

// The floor for a new screen of rows: every text of the first 24 rows changed by hand, so
// the whole list is laid out and painted again as a new list is, before the page does any work.
constexpr const char* kScreenFloor = "return (async () => {\n" VRK_TIMING_PRELUDE R"(
const texts = [];
for (const row of [...document.querySelectorAll('.mail-list .row')].slice(0, 24)) {
  const walk = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
  while (walk.nextNode()) if (walk.currentNode.data.trim()) texts.push(walk.currentNode);
}
const was = texts.map((n) => n.data);
const times = [];
for (let i = 0; i < 15; i++) {
  await painted();
  const t = performance.now();
  texts.forEach((n, k) => { n.data = i % 2 ? was[k] : '· ' + was[k]; });
  await painted();
  times.push(performance.now() - t);
}
texts.forEach((n, k) => { n.data = was[k]; });
return times;
})();
)";

// A click on the n-th row until the frame with its letter's body in the reader is drawn.
constexpr const char* kClickToLetter = "return (async () => {\n" VRK_TIMING_PRELUDE R"(
const rows = [...document.querySelectorAll('.mail-list .row')];
const row = rows[arguments[0] % rows.length];
const subject = row.querySelector('.subject').textContent;
await painted();
const t = performance.now();
row.click();
await until(() => {
  const reader = document.querySelector('.reader');
  return reader && reader.querySelector('h2')?.textContent === subject && reader.querySelector('article [data-letter-body], article p');
});
await painted();
return performance.now() - t;
})();
)";

// One step of loading more rows, as scrolling to the end does: answers the rows held after it.
constexpr const char* kLoadMore = R"(
return (async () => {
const list = document.querySelector('.mail-list .rows');
const count = () => document.querySelectorAll('.mail-list .row').length;
const had = count();
list.scrollTop = list.scrollHeight;
list.dispatchEvent(new Event('scroll'));
const t = performance.now();
while (count() === had && performance.now() - t < 10000) await new Promise((r) => setTimeout(r, 20));
return count();
})();
)";

// A list already shown comes back from the cache: the filter flips between two lists seen
// before, and the time runs until the frame with the cached rows is drawn.
constexpr const char* kCachedToPaint = "return (async () => {\n" VRK_TIMING_PRELUDE R"(
const first = () => document.querySelector('.mail-list .row')?.dataset.id;
const now = document.querySelector('[aria-label="Фильтр"] [aria-checked="true"]').textContent;
const next = [...document.querySelectorAll('[aria-label="Фильтр"] [role="radio"]')].find((b) => b.textContent === (now === 'Все' ? 'Непрочитанные' : 'Все'));
const before = first();
const t = performance.now();
next.click();
await until(() => first() !== before);
await painted();
const took = performance.now() - t;
// The fresh answer that follows is left to come before the next flip.
await new Promise((r) => setTimeout(r, 50));
return took;
})();
)";

// Scrolls through the rows loaded so far at a steady speed, one step per frame, and answers
// the frame intervals and the rows passed. Rows loaded on the way lengthen the list but not
// the distance, and the page's script limit (30 s) caps the time.
constexpr const char* kScroll = R"(
return (async () => {
const list = document.querySelector('.mail-list .rows');
list.scrollTop = 0;
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const end = list.scrollHeight - list.clientHeight;
const rowHeight = document.querySelector('.mail-list .row').offsetHeight;
const step = 120, gaps = [], long = [];
const started = performance.now();
const rowElements = list.getElementsByClassName('row');
const drawn = () => rowElements.length;
let last = null, rowsBefore = drawn();
await new Promise((resolve) => {
  const tick = (now) => {
    const rowsNow = drawn();
    if (last !== null) {
      gaps.push(now - last);
      // What a long frame drew: the rows it added tell a load of more rows from a frame of drawing.
      if (now - last > 2 * 16.7) long.push([Math.round(now - last), rowsBefore, rowsNow]);
    }
    last = now;
    rowsBefore = rowsNow;
    if (list.scrollTop >= end || now - started > 20000) return resolve();
    list.scrollTop += step;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
});
return { gaps, long, rows: Math.round(list.scrollTop / rowHeight) };
})();
)";

int run() {
    std::string why_not;
    auto* keyring = vrk::test::PrivateKeyring::shared(why_not);
    if (keyring == nullptr) {
        std::fprintf(stderr, "no keyring: %s\n", why_not.c_str());
        return 1;
    }
    vrk::test::DrivenWindow window(
        vrk::test::DrivenWindow::Options{.bus_address = keyring->bus_address(),
                                         .args = {},
                                         .env = {},
                                         .prepare_data = copy_busy_store});
    auto& page = window.page();
    page.wait_for(".mail-list .row");
    page.wait_gone(".splash");

    const auto alone = page.execute(kQueryAlone);
    std::fprintf(stderr, "query alone (ms, rows): %s\n", alone.dump().c_str());
    const auto floor = numbers(page.execute(kFloor));
    const auto screen_floor = numbers(page.execute(kScreenFloor));
    std::printf("the window's floor, one row's text to its paint: median %.1f ms, p95 %.1f ms\n", median(floor),
                p95(floor));
    std::printf("the floor for a new screen of rows, every text of 24 rows to its paint: median %.1f ms, p95 %.1f ms\n",
                median(screen_floor), p95(screen_floor));
    std::fprintf(stderr, "list to paint…\n");
    std::vector<double> paint;
    for (int i = 0; i < kRuns; ++i) paint.push_back(page.execute(kListToPaint).get<double>());
    std::printf("list of 200 rows, query to the painted first screen: median %.1f ms, p95 %.1f ms, worst %.1f ms (target 50 ms)\n",
                median(paint), p95(paint), *std::max_element(paint.begin(), paint.end()));
    std::fflush(stdout);

    std::fprintf(stderr, "click to letter…\n");
    std::vector<double> open;
    for (int i = 0; i < kRuns; ++i)
        open.push_back(page.execute(kClickToLetter, Value::array({i * 7 + 3})).get<double>());
    std::printf("click to painted letter: median %.1f ms, p95 %.1f ms, worst %.1f ms (target 100 ms)\n",
                median(open), p95(open), *std::max_element(open.begin(), open.end()));
    std::fflush(stdout);

    std::fprintf(stderr, "cached list…\n");
    for (int i = 0; i < 2; ++i)
        page.execute(kListToPaint);  // back to the first order, and both filters seen
    std::vector<double> cached;
    for (int i = 0; i < kRuns; ++i) cached.push_back(page.execute(kCachedToPaint).get<double>());
    std::printf(
        "list of 200 rows shown again from the cache to paint: median %.1f ms, p95 %.1f ms, worst %.1f ms\n",
        median(cached), p95(cached), *std::max_element(cached.begin(), cached.end()));
    std::fflush(stdout);

    std::fprintf(stderr, "loading rows…\n");
    int rows = 0;
    for (int stuck = 0; rows < kScrollRows && stuck < 3;) {
        const int now = page.execute(kLoadMore).get<int>();
        stuck = now == rows ? stuck + 1 : 0;
        rows = now;
    }
    const auto scrolled = page.execute(kScroll);
    const auto gaps = numbers(scrolled["gaps"]);
    const double refresh = median(gaps);
    const auto long_frames =
        std::count_if(gaps.begin(), gaps.end(), [&](double g) { return g > 2 * refresh; });
    std::printf(
        "scrolling %d of %d rows: %zu frames, median frame %.1f ms, p95 %.1f ms, slowest %.1f ms, %ld longer than two "
        "refreshes\n",
        scrolled["rows"].get<int>(), rows, gaps.size(), refresh, p95(gaps),
        gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()),
        static_cast<long>(long_frames));
    std::printf("long frames (ms, rows before, rows after): %s\n", scrolled["long"].dump().c_str());
    return 0;
}

}  // namespace

// A failed step still closes the window, its display and the driver on the way out.
int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
