#include "core/requisites/requisite_alerts.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "core/json/writer.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/requisites/requisite_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::requisites {
namespace {

// Free consumer mail services: everyone there is a counterparty of his own,
// not one firm. Compared exactly, so a firm's subdomain is not one of them.
constexpr std::array<std::string_view, 15> kPublicMailDomains = {
    "gmail.com",   "googlemail.com",                                        // Google
    "icloud.com",  "me.com",                                                // Apple
    "outlook.com", "hotmail.com",                                           // Microsoft
    "ya.ru",       "yandex.ru",      "yandex.com",                          // Yandex
    "rambler.ru",                                                           // Rambler
    "mail.ru",     "inbox.ru",       "list.ru",    "bk.ru", "internet.ru",  // Mail.ru
};

// Letters are read in pages so that a large store is never held in memory whole.
constexpr std::int64_t kLettersPerPage = 500;

constexpr const char* kLettersAfterSql =
    "SELECT m.id, m.from_name, m.from_addr, m.subject, m.body_text, m.date\n"
    "    FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE b.role NOT IN ('sent', 'junk') AND b.role "
    "NOT LIKE 'shared:%' AND (m.date, m.id) > (?1, ?2) ORDER BY m.date, m.id LIMIT ?3";

// Requisites are counted and alerts raised one letter at a time, each step under
// its own hold of the store lock; two rescans interleaving would count every
// letter twice and raise its alert twice.
std::mutex& rescan_guard() {
    static std::mutex guard;
    return guard;
}

Status scan_letter(store::Store& store, const mail::RequisiteScanLetter& letter,
                   const std::unordered_set<std::int64_t>& resolved, std::int64_t now, std::int64_t& raised) {
    const auto found = extract_requisites(letter.subject + "\n" + letter.body_text);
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
    const bool public_domain =
        std::find(kPublicMailDomains.begin(), kPublicMailDomains.end(), domain) != kPublicMailDomains.end();
    return public_domain ? address : domain;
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

    std::int64_t raised = 0;
    std::int64_t after_date = std::numeric_limits<std::int64_t>::min();
    std::int64_t after_id = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        VRK_TRY_ASSIGN(auto page, store.lock()->query_rows(kLettersAfterSql, {after_date, after_id, kLettersPerPage},
                                                           &mail::RequisiteScanLetter::from_row));
        for (const auto& letter : page) VRK_TRY(scan_letter(store, letter, resolved, now, raised));
        if (static_cast<std::int64_t>(page.size()) < kLettersPerPage) break;
        after_date = page.back().date;
        after_id = page.back().id;
    }
    return raised;
}

}  // namespace vrk::requisites
