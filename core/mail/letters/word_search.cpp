// A search costs what it reads. Looking up every matching letter by id (the
// plain statements' way) is one seek per match, and for a common word that is
// most letters; the walk instead steps through a compact index in list order,
// tests each letter against the matches in memory and, when the count is known
// beforehand, stops once the page is full. The count of a search over every
// letter not being moved is the number of matches less those being moved,
// which a partial index lists. Each step picks the pass that reads less.
#include "core/mail/letters/word_search.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

// What a lookup of one letter by id costs in steps of a walk, as measured on
// 10,000 and 100,000 stored letters: two and a half while the page cache holds
// the letters, twelve when the letter's page has to be read from the file.
constexpr double kCachedLookupCost = 2.5;
constexpr double kMissedLookupCost = 12.0;

// The columns every pass selects, in this order.
constexpr int kIdColumn = 0, kDateColumn = 1, kAccountColumn = 2, kThreadColumn = 3, kSeenColumn = 4;
constexpr const char* kPassColumns = "SELECT m.id, m.date, m.account_id, m.thread_key, m.seen ";

// The letters that match the words, for the walk to test every letter it
// passes: a bitmap over their ids when that is small, else the sorted ids.
class MatchSet {
  public:
    explicit MatchSet(std::vector<std::int64_t> ids) : ids_(std::move(ids)) {
        // The full-text index answers in id order already.
        if (!std::is_sorted(ids_.begin(), ids_.end())) std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        if (ids_.empty()) return;
        first_ = ids_.front();
        const std::uint64_t span = offset_of(ids_.back()) + 1;
        if (span > std::max<std::uint64_t>(std::uint64_t{1} << 20, 64 * ids_.size())) return;
        bits_.assign(span / 64 + 1, 0);
        for (auto id : ids_) bits_[offset_of(id) / 64] |= std::uint64_t{1} << (offset_of(id) % 64);
    }

    bool contains(std::int64_t id) const {
        if (bits_.empty()) return std::binary_search(ids_.begin(), ids_.end(), id);
        const std::uint64_t at = offset_of(id);  // wraps around for ids below the first
        return at / 64 < bits_.size() && (bits_[at / 64] >> (at % 64) & 1) != 0;
    }
    std::size_t size() const { return ids_.size(); }

  private:
    std::uint64_t offset_of(std::int64_t id) const {
        return static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
    }

    std::vector<std::int64_t> ids_;
    std::int64_t first_ = 0;
    std::vector<std::uint64_t> bits_;
};

// A letter's place in the list: by date, then by id.
struct ListKey {
    std::int64_t date = 0;
    std::int64_t id = 0;
    auto operator<=>(const ListKey&) const = default;
};

ListKey list_key(const store::Row& r) { return {r.integer(kDateColumn), r.integer(kIdColumn)}; }

// Whether `a` comes before `b` in the list.
bool earlier_in_list(const ListKey& a, const ListKey& b, bool ascending) { return ascending ? a < b : b < a; }

// The thread a matching letter is counted in, written into `out`: its account
// and its key, or the letter alone when it has no key (as
// "COALESCE(m.thread_key, m.id)" groups).
void name_thread(const store::Row& r, std::string& out) {
    out.assign(r.opt_bytes_view(kAccountColumn).value_or(""));
    out.push_back('\0');
    if (auto key = r.opt_bytes_view(kThreadColumn)) {
        out.push_back('k');
        out.append(*key);
    } else {
        out.push_back('i');
        out += std::to_string(r.integer(kIdColumn));
    }
}

// Threads by name, looked up without making a string per letter.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// How much a pass reads on this store, in steps of a walk.
struct PassCosts {
    double walk = 0;    // a walk through every letter
    double lookup = 0;  // a lookup of one letter by id

    // The span of the letter ids stands for the number of letters (two seeks
    // instead of a count); the share of the file that the page cache holds,
    // for how often a lookup finds its page there.
    static Result<PassCosts> of(store::Connection& conn) {
        return conn.query_row(
            "SELECT (SELECT max(id) FROM messages) - (SELECT min(id) FROM messages) + 1, (SELECT page_count FROM "
            "pragma_page_count()), (SELECT cache_size FROM pragma_cache_size()), (SELECT page_size FROM "
            "pragma_page_size())",
            {}, [](const store::Row& r) {
                const double pages = static_cast<double>(std::max<std::int64_t>(r.integer(1), 1));
                const double cache = static_cast<double>(r.integer(2));
                // A negative cache size is in KiB, a positive one in pages.
                const double cached_pages = cache < 0 ? -cache * 1024 / static_cast<double>(r.integer(3)) : cache;
                const double missed = std::max(0.0, 1 - cached_pages / pages);
                return PassCosts{static_cast<double>(r.opt_integer(0).value_or(0)),
                                 kCachedLookupCost + (kMissedLookupCost - kCachedLookupCost) * missed};
            });
    }
};

class WordSearch {
  public:
    WordSearch(store::Connection& conn, const MessageQuery& q, const std::string& fts, const ListConditions& where,
               MatchSet matches, PassCosts costs, WordPass pass)
        : conn_(conn), q_(q), fts_(fts), where_(where), matches_(std::move(matches)), costs_(costs), pass_(pass),
          ascending_(q.sort == Sort::DateAsc) {
        const std::int64_t offset = std::max<std::int64_t>(q.offset.value_or(0), 0);
        const std::int64_t limit = q.limit.value_or(kDefaultPageSize);
        offset_ = static_cast<std::size_t>(offset);
        // A negative limit is no limit, as in SQLite.
        const auto most = std::numeric_limits<std::size_t>::max();
        wanted_ = limit < 0 || static_cast<std::uint64_t>(limit) > most - offset_ ? most
                                                                                  : offset_ + static_cast<std::size_t>(limit);
    }

    Result<MessagePage> letters() {
        std::vector<ListKey> found;
        MessagePage page;
        VRK_TRY_ASSIGN(bool counted, count_without_pass(page.total));
        if (counted) {
            if (static_cast<std::size_t>(page.total) > offset_) {
                // A walk stops at the page's last letter, about wanted / total of
                // the way through the letters.
                const double share = std::min(1.0, static_cast<double>(wanted_) / static_cast<double>(page.total));
                VRK_TRY(collect(found, walk_is_cheaper(costs_.walk * share), true));
            }
        } else {
            VRK_TRY(collect(found, walk_is_cheaper(costs_.walk), false));
            page.total = static_cast<std::int64_t>(found.size());
        }
        std::vector<PageLetter> chosen;
        for (std::size_t i = offset_; i < std::min(found.size(), wanted_); ++i) chosen.push_back({found[i].id, 1, 0});
        VRK_TRY_ASSIGN(page.items, summaries(chosen, false));
        return page;
    }

    Result<MessagePage> threads() {
        struct Thread {
            ListKey newest;
            std::int64_t letters = 0;
            std::int64_t unread = 0;
        };
        std::unordered_map<std::string, Thread, NameHash, std::equal_to<>> threads;
        std::string name;
        VRK_TRY(pass(walk_is_cheaper(costs_.walk), [&](const store::Row& r) {
            name_thread(r, name);
            auto found = threads.find(std::string_view(name));
            if (found == threads.end()) found = threads.emplace(name, Thread{}).first;
            Thread& t = found->second;
            const ListKey key = list_key(r);
            if (t.letters++ == 0 || t.newest < key) t.newest = key;
            t.unread += r.integer(kSeenColumn) == 0 ? 1 : 0;
            return true;
        }));
        std::vector<const Thread*> order;
        order.reserve(threads.size());
        for (const auto& [key, thread] : threads) order.push_back(&thread);
        const std::size_t cut = std::min(order.size(), wanted_);
        const auto before = [&](const Thread* a, const Thread* b) {
            return earlier_in_list(a->newest, b->newest, ascending_);
        };
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(cut), order.end(), before);
        std::vector<PageLetter> chosen;
        for (std::size_t i = offset_; i < cut; ++i)
            chosen.push_back({order[i]->newest.id, order[i]->letters, order[i]->unread});
        MessagePage page;
        page.total = static_cast<std::int64_t>(threads.size());
        VRK_TRY_ASSIGN(page.items, summaries(chosen, true));
        return page;
    }

  private:
    struct PageLetter {
        std::int64_t id = 0;
        std::int64_t letters = 1;
        std::int64_t unread = 0;
    };

    // Whether to walk, when a walk is expected to take `walk_steps` steps.
    bool walk_is_cheaper(double walk_steps) const {
        if (pass_ != WordPass::Cheaper) return pass_ == WordPass::Walk;
        return walk_steps < static_cast<double>(matches_.size()) * costs_.lookup;
    }

    // The total of a search over every letter not being moved, without a pass:
    // the matches less those being moved. It holds while every letter lives in
    // a stored folder, which foreign keys keep but a store written without them
    // may not; then it answers false. The full-text index holds the stored
    // letters exactly, as its triggers keep it.
    Result<bool> count_without_pass(std::int64_t& total) {
        if (q_.threads || !where_.settled_only) return false;
        VRK_TRY_ASSIGN(bool homeless, conn_.query_row(
                                          "WITH RECURSIVE folder(id) AS (SELECT (SELECT min(mailbox_id) FROM messages) "
                                          "UNION ALL SELECT (SELECT mailbox_id FROM messages WHERE mailbox_id > "
                                          "folder.id ORDER BY mailbox_id LIMIT 1) FROM folder WHERE id IS NOT NULL) "
                                          "SELECT EXISTS (SELECT 1 FROM folder WHERE id IS NOT NULL AND NOT EXISTS "
                                          "(SELECT 1 FROM mailboxes b WHERE b.id = folder.id))",
                                          {}, [](const store::Row& r) { return r.flag(0); }));
        if (homeless) return false;
        std::int64_t moving = 0;
        VRK_TRY(conn_.read_until("SELECT id FROM messages INDEXED BY messages_being_moved WHERE pending IS NOT NULL",
                                 {}, [&](const store::Row& r) {
                                     moving += matches_.contains(r.integer(0)) ? 1 : 0;
                                     return true;
                                 }));
        total = static_cast<std::int64_t>(matches_.size()) - moving;
        return true;
    }

    // Hands every matching letter that meets the conditions to `take`, which
    // answers false to stop: in list order when walking, else in no order.
    Status pass(bool walk, const std::function<bool(const store::Row&)>& take) {
        if (!walk) {
            std::vector<store::SqlParam> params = where_.params();
            params.emplace_back(fts_);
            return conn_.read_until(std::string(kPassColumns) +
                                        "FROM messages_fts f CROSS JOIN messages m ON m.id = f.rowid CROSS JOIN "
                                        "mailboxes b ON b.id = m.mailbox_id WHERE " +
                                        where_.sql + " AND messages_fts MATCH :fts",
                                    params, take);
        }
        return conn_.read_until(std::string(kPassColumns) +
                                    "FROM messages m INDEXED BY messages_by_list_order CROSS JOIN mailboxes b ON b.id = "
                                    "m.mailbox_id WHERE " +
                                    where_.sql +
                                    (ascending_ ? " ORDER BY m.date ASC, m.id ASC" : " ORDER BY m.date DESC, m.id DESC"),
                                where_.params(), [&](const store::Row& r) {
                                    return !matches_.contains(r.integer(kIdColumn)) || take(r);
                                });
    }

    // The list keys of the matching letters in list order: all of them, or,
    // with `page_only`, at least those up to the end of the page.
    Status collect(std::vector<ListKey>& found, bool walk, bool page_only) {
        VRK_TRY(pass(walk, [&](const store::Row& r) {
            found.push_back(list_key(r));
            return !(walk && page_only && found.size() >= wanted_);
        }));
        if (walk) return {};
        const std::size_t cut = std::min(found.size(), wanted_);
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(cut), found.end(),
                          [&](const ListKey& a, const ListKey& b) { return earlier_in_list(a, b, ascending_); });
        return {};
    }

    // The page's rows in full, in page order.
    Result<std::vector<MessageSummary>> summaries(const std::vector<PageLetter>& chosen, bool threads) {
        std::vector<MessageSummary> out;
        if (chosen.empty()) return out;
        std::string ids = "[";
        for (const auto& letter : chosen) ids += (ids.size() > 1 ? "," : "") + std::to_string(letter.id);
        ids += "]";
        VRK_TRY_ASSIGN(auto rows, conn_.query_rows(std::string("SELECT ") + kSummaryColumnsSql +
                                                       ", 1, CASE WHEN m.seen THEN 0 ELSE 1 END, "
                                                       "COALESCE(m.thread_key, '') FROM messages m WHERE m.id IN "
                                                       "(SELECT value FROM json_each(?1))",
                                                   {ids}, [](const store::Row& r) {
                                                       return MessageSummary::from_row(r, kListThreadColumns);
                                                   }));
        std::unordered_map<std::int64_t, MessageSummary*> by_id;
        for (auto& row : rows) by_id[row.id] = &row;
        out.reserve(chosen.size());
        for (const auto& letter : chosen) {
            auto it = by_id.find(letter.id);
            if (it == by_id.end()) continue;
            out.push_back(std::move(*it->second));
            if (threads) {
                out.back().thread_count = letter.letters;
                out.back().thread_unread = letter.unread;
            }
        }
        return out;
    }

    store::Connection& conn_;
    const MessageQuery& q_;
    const std::string& fts_;
    const ListConditions& where_;
    MatchSet matches_;
    PassCosts costs_;
    WordPass pass_;
    bool ascending_;
    std::size_t offset_ = 0;
    std::size_t wanted_ = 0;  // the list's letters up to the end of the page
};

}  // namespace

Result<MessagePage> search_by_words(store::Connection& conn, const MessageQuery& q, const std::string& fts,
                                    const ListConditions& where, WordPass pass) {
    VRK_TRY_ASSIGN(auto ids, conn.query_rows("SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1", {fts},
                                             [](const store::Row& r) { return r.integer(0); }));
    if (ids.empty()) return MessagePage{};
    VRK_TRY_ASSIGN(auto costs, PassCosts::of(conn));
    WordSearch search(conn, q, fts, where, MatchSet(std::move(ids)), costs, pass);
    return q.threads ? search.threads() : search.letters();
}

}  // namespace vrk::mail
