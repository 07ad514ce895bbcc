/*
 * Picks the letters from people with a rule out of the recent inbox, and saves what such a sender
 * expects. vip_candidates loads the rules and the user's own addresses, reads the letter rows,
 * then walks them in query order, dropping senders without a rule and repeats of a thread. For the
 * rest, thread_unanswered and the letter's own text decide whether it asks for an answer.
 */
#include "core/persons/vip_letters.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/analysis/awaiting_reply.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/persons/person_rules.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::persons {
namespace {

// Whether the newest letter of the thread the user sees is not the user's own;
// a failed or empty lookup counts as unanswered.
bool thread_unanswered(store::Store& store, const std::string& account_id, const std::string& thread_key,
                       std::span<const std::string> own) {
    auto sender = store::thread_senders(*store.lock(), account_id, thread_key);
    return !sender || str_not_in(own, *sender);
}

}  // namespace

Result<std::vector<VipCandidate>> vip_candidates(store::Store& store, std::int64_t since) {
    VRK_TRY_ASSIGN(const auto rules, person_rules_by_email(store));
    std::vector<VipCandidate> found;
    if (rules.empty()) return found;

    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    std::vector<std::string> own;
    // Lower-cased because str_not_in compares bytes, so another casing of the user's address would
    // pass for a stranger's.
    for (const auto& account : accounts) own.push_back(text::to_lower(account.email));
    const std::vector<std::string> name_words = mail::sender_name_words(accounts);

    std::vector<mail::VipCandidate> rows;
    {
        // The lock ends with this block; thread_unanswered takes the store's lock again for the
        // rows below.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(mail::VipCandidate::kSql, {since}, mail::VipCandidate::from_row));
    }

    std::set<std::pair<std::string, std::string>> seen_threads;
    for (const auto& row : rows) {
        auto rule = rules.find(row.from);
        if (rule == rules.end()) continue;
        bool unanswered = true;
        if (!row.thread_key.empty()) {
            // The first row of a thread wins. This stands after the rule check, so a newer letter
            // from someone without a rule does not use up the thread.
            if (!seen_threads.emplace(row.account_id, row.thread_key).second) continue;
            unanswered = thread_unanswered(store, row.account_id, row.thread_key, own);
        }
        bool ask = false;
        if (unanswered) {
            // Without the quoted tail, a question the user asked earlier in the thread is not
            // taken for the sender's.
            const std::string own_text = writer::strip_quoted_tail(row.body);
            ask = mail::addressed_personally(row.to, own, name_words, own_text) && mail::looks_like_question(own_text);
        }
        found.push_back({row.account_id, row.from, row.from_name, row.subject, rule->second.name, row.id, row.date,
                         rule->second.person_id, ask});
    }
    return found;
}

Status save_vip_nudge(store::Store& store, std::int64_t message_id, std::string_view ask) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(
        "INSERT INTO vip_nudges (message_id, ask) VALUES (?1, ?2) ON CONFLICT(message_id) DO UPDATE SET ask = ?2",
        {message_id, ask}));
    return {};
}

bool str_not_in(std::span<const std::string> list, std::string_view text) {
    return std::ranges::none_of(list, [&](const std::string& item) { return item == text; });
}

}  // namespace vrk::persons
