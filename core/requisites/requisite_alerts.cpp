#include "core/requisites/requisite_alerts.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "core/json/writer.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/public_mail_domains.hpp"
#include "core/requisites/requisite_scan.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lists.hpp"
#include "core/text/unicode.hpp"

namespace vrk::requisites {
namespace {

// The order is taken first, as ids alone, and the letters are then read by id
// in pages: a large store is never held in memory whole, and no page makes the
// store walk and sort the bodies of every letter again.
constexpr std::size_t kLettersPerPage = 500;

constexpr const char* kLetterOrderSql =
    "SELECT m.id FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE b.role NOT IN ('sent', 'junk') AND "
    "b.role NOT LIKE 'shared:%' ORDER BY m.date, m.id";

// The letters of a page of ids, in the page's order; a letter deleted since
// the order was taken is passed over.
Result<std::vector<mail::RequisiteScanLetter>> letters_of_page(store::Store& store,
                                                               std::span<const std::int64_t> ids) {
    const std::size_t padded = store::padded_count(ids.size());
    std::vector<store::SqlParam> params;
    params.reserve(padded);
    for (std::size_t i = 0; i < padded; ++i) params.push_back(ids[std::min(i, ids.size() - 1)]);
    VRK_TRY_ASSIGN(auto rows,
                   store.lock()->query_rows("SELECT id, from_name, from_addr, subject, body_text, date FROM messages "
                                            "WHERE id IN (" + store::numbered_placeholders(1, padded) + ")",
                                            store::Params(params.data(), params.size()),
                                            &mail::RequisiteScanLetter::from_row));
    std::unordered_map<std::int64_t, std::size_t> at;
    for (std::size_t i = 0; i < rows.size(); ++i) at.emplace(rows[i].id, i);
    std::vector<mail::RequisiteScanLetter> page;
    page.reserve(rows.size());
    for (const std::int64_t id : ids)
        if (const auto found = at.find(id); found != at.end()) page.push_back(std::move(rows[found->second]));
    return page;
}

// Requisites are counted and alerts raised one letter at a time, each step under
// its own hold of the store lock; two rescans interleaving would count every
// letter twice and raise its alert twice.
std::mutex& rescan_guard() {
    static std::mutex guard;
    return guard;
}

// Finding the requisites in a letter is most of its scan and needs no store:
// the letters of a page are searched on a few threads at once, and only the
// counting that follows goes one letter at a time, oldest first.
constexpr std::size_t kSearchThreads = 4;

std::vector<std::vector<Requisite>> requisites_of_page(const std::vector<mail::RequisiteScanLetter>& page) {
    std::vector<std::vector<Requisite>> found(page.size());
    const std::size_t threads = std::max<std::size_t>(1, std::min(kSearchThreads, page.size()));
    auto search = [&](std::size_t first) {
        for (std::size_t i = first; i < page.size(); i += threads)
            found[i] = extract_requisites(page[i].subject + "\n" + page[i].body_text);
    };
    std::vector<std::future<void>> others;
    for (std::size_t t = 1; t < threads; ++t) others.push_back(std::async(std::launch::async, search, t));
    search(0);
    for (auto& other : others) other.get();
    return found;
}

Status scan_letter(store::Store& store, const mail::RequisiteScanLetter& letter, const std::vector<Requisite>& found,
                   const std::unordered_set<std::int64_t>& resolved, std::int64_t now, std::int64_t& raised) {
    if (found.empty()) return {};
    const std::string key = counterparty_of(letter.from_addr);
    VRK_TRY_ASSIGN(auto known_counts, requisites_of_counterparty(store, key));
    std::vector<Requisite> known;
    known.reserve(known_counts.size());
    for (const auto& [requisite, count] : known_counts) known.push_back(requisite);

    const auto change = first_new_requisite(known, found);
    if (change && !resolved.contains(letter.id)) {
        std::int64_t prior = 1;
        for (const auto& [requisite, count] : known_counts) {
            if (requisite.bik == change->before.bik && requisite.account == change->before.account) {
                prior = count;
                break;
            }
        }
        const mail::RequisitesChange payload{letter.from_name.empty() ? key : letter.from_name, change->before,
                                             change->after, change->recipient_type_changed, prior};
        VRK_TRY(insert_requisite_alert(store, letter.id, payload, now));
        ++raised;
    }
    for (const auto& requisite : found) VRK_TRY(upsert_requisite(store, key, requisite, letter.id, letter.date));
    return {};
}

}  // namespace

std::string counterparty_of(std::string_view sender_address) {
    std::string address = text::to_lower(text::trim(sender_address));
    const std::size_t at = address.rfind('@');
    if (at == std::string::npos) return address;
    std::string domain = address.substr(at + 1);
    // Everyone on a free mail service is a counterparty of his own, not one firm.
    return mail::is_public_mail_domain(domain) ? address : domain;
}

Result<std::vector<std::pair<Requisite, std::int64_t>>> requisites_of_counterparty(store::Store& store,
                                                                                   std::string_view counterparty) {
    auto conn = store.lock();
    return conn->query_rows(
        "SELECT inn, bik, account, seen_count FROM requisites WHERE counterparty = ?1 ORDER BY last_seen DESC, "
        "last_message DESC",
        {counterparty}, [](const store::Row& r) {
            return std::pair(Requisite{r.opt_text(0), r.text(1), r.text(2)}, r.integer(3));
        });
}

Result<std::int64_t> insert_requisite_alert(store::Store& store, std::int64_t message_id,
                                            const mail::RequisitesChange& change, std::int64_t now) {
    const std::string payload = json::to_json_text(change);
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "INSERT INTO alerts (message_id, kind, payload, created_at) VALUES (?1, 'requisites_changed', ?2, ?3)",
        {message_id, payload, now}));
    return conn->last_insert_rowid();
}

Status upsert_requisite(store::Store& store, std::string_view counterparty, const Requisite& requisite,
                        std::int64_t message_id, std::int64_t letter_date) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "INSERT INTO requisites (counterparty, inn, bik, account, first_message, last_message, last_seen) VALUES (?1, "
        "?2, ?3, ?4, ?5, ?5, ?6) ON CONFLICT(counterparty, bik, account) DO UPDATE SET seen_count = seen_count + 1, "
        "inn = COALESCE(excluded.inn, inn), last_message = excluded.last_message, last_seen = MAX(last_seen, "
        "excluded.last_seen)",
        {counterparty, requisite.inn, requisite.bik, requisite.account, message_id, letter_date}));
    return {};
}

Status set_alert_status(store::Store& store, std::int64_t alert_id, mail::AlertStatus status) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE alerts SET status = ?2 WHERE id = ?1", {alert_id, mail::alert_status_text(status)}));
    return {};
}

Result<std::int64_t> rebuild_requisite_alerts(store::Store& store, std::int64_t now) {
    std::lock_guard one_rescan(rescan_guard());

    std::unordered_set<std::int64_t> resolved;
    {
        auto conn = store.lock();
        VRK_TRY(conn->exec_batch("DELETE FROM requisites; DELETE FROM alerts WHERE status = 'open';"));
        VRK_TRY_ASSIGN(auto ids, conn->query_rows("SELECT message_id FROM alerts", {},
                                                  [](const store::Row& r) { return r.integer(0); }));
        resolved.insert(ids.begin(), ids.end());
    }

    VRK_TRY_ASSIGN(const auto order,
                   store.lock()->query_rows(kLetterOrderSql, {}, [](const store::Row& r) { return r.integer(0); }));
    std::int64_t raised = 0;
    for (std::size_t start = 0; start < order.size(); start += kLettersPerPage) {
        const std::span<const std::int64_t> ids(order.data() + start, std::min(kLettersPerPage, order.size() - start));
        VRK_TRY_ASSIGN(auto page, letters_of_page(store, ids));
        const auto found = requisites_of_page(page);
        for (std::size_t i = 0; i < page.size(); ++i)
            VRK_TRY(scan_letter(store, page[i], found[i], resolved, now, raised));
    }
    return raised;
}

}  // namespace vrk::requisites
