/*
 * Scores recent inbox letters by how much they call for the user's reply and returns those that
 * reach the wanted score, highest first. Accounts, letters, categories and rules are read once;
 * then each letter passes the skips, collects points and reasons, and is read in full only if its
 * score suffices. Classing must come first, since the letter query filters by class. The store
 * lock is taken for single steps and not held over the loop, because the helpers called there take
 * the store and lock it themselves.
 */
#include "core/persons/reply_queue.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/analysis/analysis_selection.hpp"
#include "core/mail/analysis/awaiting_reply.hpp"
#include "core/mail/contacts/bulk_sender.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/mail/parse/letter_class.hpp"
#include "core/persons/person_rules.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/proposals/letter_requests.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::persons {
namespace {

// The window's letters. The text is what the tests read: the sender's name,
// the subject and the body, with a calendar marker for a letter that carries
// an invitation, so that it counts as an automatic notice.
struct Candidate {
    // from_row reads these columns by position. Addresses are lower-cased here so that later
    // comparisons can be plain. Newest first is what lets the latest letter claim its thread, and
    // the cap means that in a busy window the older letters are not looked at.
    static constexpr const char* kSql =
        "SELECT m.id, m.account_id, COALESCE(m.thread_key, ''), lower(m.from_addr), lower(m.to_addrs), "
        "lower(m.cc_addrs), m.date, m.seen, "
        "m.from_name || char(10) || m.subject || char(10) || m.body_text || "
        "CASE WHEN m.ics IS NOT NULL THEN char(10) || 'BEGIN:VCALENDAR' ELSE '' END "
        "FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
        "WHERE b.role = 'inbox' AND m.pending IS NULL AND m.date > ?1 AND m.class != 'newsletter' "
        "ORDER BY m.date DESC LIMIT 400";
    std::int64_t id = 0;
    std::string account_id;
    // Empty for a letter without a thread; such a letter is judged by itself.
    std::string thread_key;
    std::string from;
    std::string to;
    std::string cc;
    std::int64_t date = 0;
    bool seen = false;
    std::string text;

    static Candidate from_row(const store::Row& r) {
        return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4),
                r.text(5),    r.integer(6), r.flag(7), r.text(8)};
    }
};

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::ranges::find(list, item) != list.end();
}

// The comma-separated pieces of both fields that hold an address.
std::size_t count_addresses(std::string_view to, std::string_view cc) {
    std::size_t count = 0;
    for (std::string_view field : {to, cc}) {
        while (true) {
            // Pieces without "@" are not counted, so a comma inside a display name does no harm:
            // "Ivanov, Petr <p@x>" is cut in two but counts as one address.
            const std::size_t comma = field.find(',');
            if (field.substr(0, comma).find('@') != std::string_view::npos) ++count;
            if (comma == std::string_view::npos) break;
            field.remove_prefix(comma + 1);
        }
    }
    return count;
}

// Facts of one letter read on their own; a failed read counts as nothing.
struct LetterFacts {
    std::int64_t sent = 0;  // letters the user sent to the sender
    bool alert = false;     // an open alert about changed requisites
};

// Holds the store lock until it returns, so the caller must not hold it.
LetterFacts letter_facts(store::Store& store, const Candidate& letter) {
    LetterFacts facts;
    auto conn = store.lock();
    // The aggregate yields a row even for an unknown sender, who then counts as 0 letters sent.
    if (auto sent = conn->query_row("SELECT COALESCE(MAX(sent), 0) FROM contacts WHERE email = ?1", {letter.from},
                                    [](const store::Row& r) { return r.integer(0); }))
        facts.sent = *sent;
    if (auto alert = conn->query_row(
            "SELECT EXISTS (SELECT 1 FROM alerts WHERE message_id = ?1 AND status = 'open')", {letter.id},
            [](const store::Row& r) { return r.flag(0); }))
        facts.alert = *alert;
    return facts;
}

// Persons without a category are left out, so a missing address simply changes no score. A scan
// that fails costs category points, not the queue.
std::map<std::string, std::string> person_categories(store::Store& store) {
    std::map<std::string, std::string> categories;
    auto conn = store.lock();
    // An unreadable row is passed over; of two rows for one address the later wins.
    conn->scan(
        "SELECT pe.email, p.category FROM person_emails pe JOIN persons p ON p.id = pe.person_id "
        "WHERE p.category != ''",
        {}, [&](const store::Row& r) {
            categories[r.text(0)] = r.text(1);
            return true;
        });
    return categories;
}

}  // namespace

Result<std::vector<ReplyQueueItem>> reply_queue(store::Store& store, std::int64_t days, std::int32_t min_score,
                                                std::int64_t now) {
    // For 7 days the window starts 604,800 seconds before `now`.
    const std::int64_t since = now - days * 86'400;
    // Only the window's letters need a class here; right after a first
    // synchronisation classing the whole store would take seconds.
    VRK_TRY(mail::classify_unclassified(store, since));
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    std::vector<std::string> own;
    for (const auto& account : accounts) own.push_back(text::to_lower(account.email));
    const std::vector<std::string> owner_words = mail::sender_name_words(accounts);

    std::vector<Candidate> rows;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(Candidate::kSql, {since}, Candidate::from_row));
    }
    const auto categories = person_categories(store);
    // Kept as a result instead of failing the call: when the rules cannot be read, the queue is
    // built without their bonus.
    auto rules = person_rules_by_email(store);

    const auto& payment = proposals::billing_notice_regex();
    // The account is part of the key, so equal thread keys in two mailboxes' accounts do not shut
    // each other out.
    std::set<std::pair<std::string, std::string>> seen_threads;
    std::vector<ReplyQueueItem> items;
    for (const auto& letter : rows) {
        // Stands before the thread claim, so the user's own letter in the inbox does not use up
        // the thread.
        if (contains(own, letter.from)) continue;
        // The newest letter of a thread claims it, even when it is dropped below.
        if (!letter.thread_key.empty() && !seen_threads.emplace(letter.account_id, letter.thread_key).second) continue;
        // Tested on the full text with its quoted part, and used just to keep a calendar letter
        // that speaks of payment; the points below depend on the letter's own words.
        const bool pays = payment.test(letter.text);
        if (mail::is_calendar_letter(letter.text) && !pays) continue;

        std::int32_t score = 0;
        std::vector<std::string> reasons;
        // An empty address would be found in any text, hence the test for it.
        const auto mine_in_to = std::ranges::find_if(own, [&](const std::string& address) {
            return !address.empty() && letter.to.find(address) != std::string::npos;
        });
        // To and Cc count together: with 3 addresses the letter still is personal, with 4 no
        // longer.
        if (mine_in_to != own.end() && count_addresses(letter.to, letter.cc) < 4) {
            reasons.emplace_back("лично вам");
            score = 3;
        }

        const LetterFacts facts = letter_facts(store, letter);
        // Stays false for a letter without a thread. It gives no points itself but holds back the
        // reason that a reply is awaited.
        bool answered = false;
        if (!letter.thread_key.empty()) {
            // A sender that cannot be told leaves the letter unanswered.
            auto last = store::thread_senders(*store.lock(), letter.account_id, letter.thread_key);
            answered = last && contains(own, *last);
        }
        const bool correspond = facts.sent > 0;
        if (correspond) {
            reasons.emplace_back("вы с ним переписываетесь");
            score += 2;
        }

        // Without the quoted tail, a request or bill in an earlier letter is not credited to this
        // one.
        const std::string body = writer::strip_quoted_tail(letter.text);
        const bool asks = proposals::request_words_regex().test(body);
        // A request and a deadline do not add up: the deadline is tested only when nothing is
        // asked, and either gives 2.
        if (asks) {
            reasons.emplace_back("вас просят");
            score += 2;
        } else if (proposals::text_needs_action(body, now)) {
            reasons.emplace_back("есть срок");
            score += 2;
        }
        const bool addressed = mail::addressed_personally(letter.to, own, owner_words, body);
        // Comes on top of the points for its parts. A personal letter (3) from a correspondent (2)
        // with a request (2) that awaits a reply (2) has 9, and 10 while unread.
        if (correspond && asks && addressed && !answered && mail::has_plain_words(body)) {
            reasons.emplace_back("ждут вашего ответа");
            score += 2;
        }
        if (facts.alert) {
            reasons.emplace_back("реквизиты изменились");
            score += 4;
        }
        const bool body_pays = payment.test(body);
        if (body_pays) {
            reasons.emplace_back("нужна оплата");
            score += 5;
        }
        // A demand for payment lifts the penalty, so a mass sender's bill keeps its 5 points
        // instead of falling to 1.
        if (mail::is_bulk_sender(letter.from) && !body_pays) score -= 4;

        const auto category = categories.find(letter.from);
        if (category != categories.end()) {
            const std::string& name = category->second;
            // Family and partners gain a point without a stated reason; for the next group the
            // category's name itself becomes the reason.
            if (name == "семья" || name == "партнёр") {
                score += 1;
            } else if (name == "клиент" || name == "руководство" || name == "банк/финансы") {
                reasons.push_back(name);
                score += 2;
            } else if (name == "сервис" && !body_pays) {
                // Adds to the mass-sender penalty, so a letter that meets both loses 8.
                score -= 4;
            }
        }
        if (rules && rules->contains(letter.from)) {
            // Put in front so that it is the first reason whatever was found before.
            reasons.insert(reasons.begin(), "важный человек");
            score += 10;
            // Needs a question rather than a request and no earlier exchange. It adds the reason
            // without points, and the look into the list keeps it from standing there twice.
            if (addressed && !answered && mail::looks_like_question(body) && !contains(reasons, "ждут вашего ответа"))
                reasons.emplace_back("ждут вашего ответа");
        }
        if (!letter.seen) score += 1;
        // Checked before the full read, so letters that fall short do not cost one.
        if (score < min_score) continue;

        auto detail = mail::message_detail(store, letter.id);
        // A letter that cannot be read is left out, and the rest of the queue stands.
        if (!detail) continue;
        items.push_back({std::move(detail->summary), score, std::move(reasons)});
    }
    // Equal scores put the newer letter first.
    std::ranges::stable_sort(items, [](const ReplyQueueItem& a, const ReplyQueueItem& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.summary.date > b.summary.date;
    });
    return items;
}

// Reads the clock once, so the window and the deadline tests share one moment.
Result<std::vector<ReplyQueueItem>> reply_queue(store::Store& store, std::int64_t days, std::int32_t min_score) {
    return reply_queue(store, days, min_score, time::unix_seconds_now());
}

}  // namespace vrk::persons
