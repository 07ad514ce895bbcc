#include "core/mail/analysis/analysis_selection.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/parse/letter_class.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/proposals/letter_requests.hpp"
#include "core/store/store.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::mail {
namespace {

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kYear = 365 * kDay;
// Letters classed under one hold of the store lock, in one transaction.
constexpr std::size_t kClassBatch = 500;

struct TakenLetter {
    std::string account_id;
    std::string thread_key;  // as stored; empty when none
    std::int64_t id = 0;
};

Result<std::vector<UnclassifiedLetter>> next_unclassified(store::Store& store) {
    auto conn = store.lock();
    return conn->query_rows(UnclassifiedLetter::kSql, {}, UnclassifiedLetter::from_row);
}

// Withdraws the unanswered proposals of letters now known as newsletters.
Status drop_newsletter_proposals(store::Store& store) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "DELETE FROM proposals WHERE status = 'new' AND message_id IN "
        "(SELECT id FROM messages WHERE class = 'newsletter')"));
    return {};
}

Status classify_batch(store::Store& store, std::span<const UnclassifiedLetter> batch) {
    // Classing reads whole bodies and takes most of the batch's time; it runs
    // before the store lock is taken so the window's queries do not queue
    // behind it. Only the writes hold the lock.
    std::vector<std::string_view> classes;
    classes.reserve(batch.size());
    for (const auto& letter : batch)
        classes.push_back(classify_letter(letter.from_addr, letter.from_name, letter.subject, letter.body_text,
                                          letter.body_html.value_or(std::string())));
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    for (std::size_t i = 0; i < batch.size(); ++i)
        VRK_TRY(conn->execute("UPDATE messages SET class = ?1 WHERE id = ?2", {classes[i], batch[i].id}));
    return tx.commit();
}

// A failed read counts as an empty body.
std::string body_of(store::Store& store, std::int64_t id) {
    auto conn = store.lock();
    auto body = conn->query_row("SELECT body_text FROM messages WHERE id = ?1", {id},
                                [](const store::Row& r) { return r.text(0); });
    return body ? std::move(*body) : std::string();
}

// The newest letter of the thread that the user sees (outside shared, trash and
// junk mailboxes, not being moved); a failed lookup keeps the taken letter.
std::int64_t newest_of_thread(store::Store& store, const TakenLetter& taken) {
    if (taken.thread_key.empty()) return taken.id;
    auto conn = store.lock();
    auto newest = conn->query_row(
        "SELECT m.id FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
        "WHERE m.account_id = ?1 AND m.thread_key = ?2 AND b.role NOT IN ('trash', 'junk') "
        "AND b.role NOT LIKE 'shared:%' AND m.pending IS NULL ORDER BY m.date DESC, m.id DESC LIMIT 1",
        {taken.account_id, taken.thread_key}, [](const store::Row& r) { return r.integer(0); });
    return newest ? *newest : taken.id;
}

}  // namespace

bool SkippedLetters::contains(std::int64_t letter_id) const {
    std::lock_guard lock(mu_);
    return ids_.contains(letter_id);
}

void SkippedLetters::insert(std::int64_t letter_id) {
    std::lock_guard lock(mu_);
    ids_.insert(letter_id);
}

Result<std::uint64_t> classify_unclassified(store::Store& store) {
    std::uint64_t total = 0;
    while (true) {
        VRK_TRY_ASSIGN(const auto batch, next_unclassified(store));
        if (batch.empty()) break;
        VRK_TRY(classify_batch(store, batch));
        total += batch.size();
    }
    if (total > 0) VRK_TRY(drop_newsletter_proposals(store));
    return total;
}

Result<std::uint64_t> classify_unclassified(store::Store& store, std::int64_t since) {
    // The period's letters are found in one pass over the store (no index
    // leads to them by date alone) and then classed in batches.
    std::vector<UnclassifiedLetter> letters;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(letters, conn->query_rows(UnclassifiedLetter::kSinceSql, {since}, UnclassifiedLetter::from_row));
    }
    for (std::size_t first = 0; first < letters.size(); first += kClassBatch) {
        const std::size_t end = std::min(letters.size(), first + kClassBatch);
        VRK_TRY(classify_batch(store, std::span(letters).subspan(first, end - first)));
    }
    if (!letters.empty()) VRK_TRY(drop_newsletter_proposals(store));
    return letters.size();
}

bool class_allows_analysis(std::string_view letter_class, std::string_view text) {
    if (letter_class == kClassNewsletter) return false;
    if (letter_class == kClassNotification) return proposals::billing_notice_regex().test(text);
    return true;
}

Result<std::vector<std::int64_t>> letters_to_analyze(store::Store& store, SkippedLetters& skipped,
                                                     std::uint32_t recent_days, std::uint32_t limit,
                                                     bool take_all_recent, std::int64_t now) {
    VRK_TRY(classify_unclassified(store));
    std::vector<AnalysisCandidate> rows;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(AnalysisCandidate::kSql, {now - kYear}, AnalysisCandidate::from_row));
    }

    const std::int64_t cutoff = now - static_cast<std::int64_t>(recent_days) * kDay;
    std::set<std::pair<std::string, std::string>> selected;
    std::vector<TakenLetter> taken;
    for (const auto& row : rows) {
        std::string thread = row.thread_key.empty() ? "#" + std::to_string(row.id) : row.thread_key;
        if (selected.contains({row.account_id, thread})) continue;
        const bool recent = row.date > cutoff;
        // Recent letters are looked at again when every recent letter is wanted.
        if ((!recent || !take_all_recent) && skipped.contains(row.id)) continue;

        const std::string text = writer::strip_quoted_tail(body_of(store, row.id));
        bool take = false;
        if (class_allows_analysis(row.letter_class, text) &&
            !(is_calendar_letter(text) && !proposals::billing_notice_regex().test(text))) {
            if (recent)
                take = take_all_recent || proposals::text_needs_action(text, now) ||
                       proposals::mentions_upcoming_commitment(text, row.date, now);
            else
                take = proposals::mentions_upcoming_commitment(text, row.date, now);
        }
        if (!take) {
            // A rejected letter leaves its thread open to an older letter.
            skipped.insert(row.id);
            continue;
        }
        selected.emplace(row.account_id, std::move(thread));
        taken.push_back({row.account_id, row.thread_key, row.id});
    }

    std::vector<std::int64_t> result;
    if (limit == 0) return result;
    for (const auto& letter : taken) {
        const std::int64_t target = newest_of_thread(store, letter);
        VRK_TRY_ASSIGN(const bool analysed, is_analyzed(store, target));
        if (analysed || std::ranges::find(result, target) != result.end()) continue;
        result.push_back(target);
        if (result.size() >= limit) break;
    }
    return result;
}

Result<bool> is_analyzed(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    return conn->query_row("SELECT EXISTS (SELECT 1 FROM analyzed WHERE message_id = ?1)", {letter_id},
                           [](const store::Row& r) { return r.flag(0); });
}

Status mark_analyzed(store::Store& store, std::int64_t letter_id, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("INSERT OR REPLACE INTO analyzed (message_id, at) VALUES (?1, ?2)", {letter_id, now}));
    return {};
}

}  // namespace vrk::mail
