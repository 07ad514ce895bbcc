// Every step reads its rows whole and then updates the chosen ones by id, so a
// step never sees its own changes half done.
#include "core/proposals/proposal_upkeep.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/persons/user_identity.hpp"
#include "core/proposals/date_phrase.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/store/store.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/pattern.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/greeting.hpp"
#include "core/writer/identity.hpp"
#include "core/writer/quoted_tail.hpp"
#include "core/writer/thread_text.hpp"
#include "core/writer/writer_prompt.hpp"

namespace vrk::proposals {
namespace {

using persons::UserIdentity;
using store::Connection;
using store::Row;

constexpr std::int64_t kSecondsPerDay = 86'400;
// Starts beyond this are no calendar day the date reading can name.
constexpr std::int64_t kFarStart = 100'000'000'000;
// A quote this long is specific enough to identify the passage on its own.
constexpr std::size_t kLongQuoteChars = 40;
// Equal quotes further apart than this are taken as separate matters; the bound is inclusive, like
// the 45 in the query of proposal_rows.cpp.
constexpr std::int64_t kSameMatterDays = 45;
// Inclusive here (d <= 3), while proposal_rows.cpp stops at distance >= 4; both let distances 0 to
// 3 through, so change them together.
constexpr std::int64_t kNearDays = 3;
// A request quoted back by the user is found by the start of its text.
constexpr std::size_t kQuotedKeyChars = 60;
// Shorter quotes are skipped, as a few common words could turn up in a reply by chance.
constexpr std::size_t kQuotedMinChars = 20;
// A due time just passed may still be met; bills and requests stay a little longer.
constexpr std::int64_t kPastGrace = 3'600;
// 259,200 seconds are three days, counted from the start and not from the end of kPastGrace.
constexpr std::int64_t kLateGrace = 259'200;
constexpr std::int64_t kUndatedLife = 1'209'600;

// Writes by id without checking the old status. That holds because callers picked the row as 'new'
// under the same store lock; the same goes for set_kind and make_theirs.
Status set_status(Connection& conn, std::int64_t id, const char* status) {
    VRK_TRY(conn.execute("UPDATE proposals SET status = ?2 WHERE id = ?1", {id, status}));
    return {};
}

Status set_kind(Connection& conn, std::int64_t id, const char* kind) {
    VRK_TRY(conn.execute("UPDATE proposals SET kind = ?2 WHERE id = ?1", {id, kind}));
    return {};
}

// Kind and person change in one statement, so the row never shows the new kind with the old
// person.
Status make_theirs(Connection& conn, std::int64_t id, const std::string& who) {
    VRK_TRY(conn.execute("UPDATE proposals SET kind = 'promise_theirs', who = ?2 WHERE id = ?1", {id, who}));
    return {};
}

bool about_user(const UserIdentity& me, std::string_view who) {
    return writer::is_mentioned_in(me, who) || writer::name_in_text(me, who);
}

// Either proof is enough: one of the user's addresses, compared without ASCII case, or a sender
// name that mentions the user. The name covers letters sent from an address not listed in
// me.addrs.
bool written_by_user(const UserIdentity& me, std::string_view from_addr, std::string_view from_name) {
    const bool own = std::ranges::any_of(
        me.addrs, [&](const std::string& a) { return text::equal_ignoring_ascii_case(a, from_addr); });
    return own || writer::is_mentioned_in(me, from_name);
}

// ---- stretch 1 ----------------------------------------------------------------

// A request for somebody else, a bare link or a robot's demand is no task of the
// user's. A request in the user's own letter is addressed to others by nature:
// it stays, to be read as what the user waits for (own_requests).
Status prune_requests(Connection& conn, const UserIdentity& me) {
    struct Request {
        std::int64_t id;
        std::string quote, body, from, from_name;
    };
    // The inner join leaves out proposals without a stored letter; there is no sender or greeting
    // to judge them by, so they stay.
    VRK_TRY_ASSIGN(auto rows,
                   conn.query_rows("SELECT p.id, p.quote, m.body_text, m.from_addr, m.from_name FROM proposals p\n"
                                   "    JOIN messages m ON m.id = p.message_id\n"
                                   "    WHERE p.status = 'new' AND p.kind = 'request' AND p.source != 'protocol'",
                                   {}, [](const Row& r) {
                                       return Request{r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4)};
                                   }));
    for (const auto& r : rows) {
        const bool sent_by_user = written_by_user(me, text::ascii_lower(r.from), r.from_name);
        // For a letter from someone else, a name found by addressed_name is enough to drop the
        // request. Otherwise it goes only if the letter is not addressed to the user and the quote
        // does not mention the user either: a letter to a group whose quote names the user stays.
        const bool not_for_user =
            !sent_by_user &&
            (writer::addressed_name(r.quote, me).has_value() ||
             (writer::addressee_kind(me, writer::strip_quoted_tail(r.body)) != writer::AddresseeKind::User &&
              !writer::is_mentioned_in(me, r.quote)));
        // The link and no-reply tests apply to the user's own letters too; sent_by_user only
        // shields from not_for_user. The first test finds a Markdown link anywhere in the quote,
        // the second a quote that opens with a URL.
        const bool drop = r.quote.find("](http") != std::string::npos ||
                          text::trim_start(r.quote).starts_with("http") || not_for_user || writer::is_noreply(r.from);
        if (drop) VRK_TRY(set_status(conn, r.id, "dropped"));
    }
    return {};
}

// Whole days since 1970-01-01, so two dates can be subtracted across month and year ends.
std::int64_t day_number(const CalendarDate& d) {
    return std::chrono::sys_days(d).time_since_epoch().count();
}

// The quote's own date wins over the start a finder guessed; the time of day stays.
Status redate(Connection& conn) {
    struct Dated {
        std::int64_t id;
        std::string quote;
        std::int64_t start, letter_date;
    };
    VRK_TRY_ASSIGN(auto rows, conn.query_rows("SELECT p.id, p.quote, p.start, m.date FROM proposals p\n"
                                              "    JOIN messages m ON m.id = p.message_id\n"
                                              "    WHERE p.status = 'new' AND p.quote != ''",
                                              {}, [](const Row& r) {
                                                  return Dated{r.integer(0), r.text(1), r.integer(2), r.integer(3)};
                                              }));
    for (const auto& r : rows) {
        // Such a start has no usable calendar day to measure the shift from, so it is left as it
        // is.
        if (r.start > kFarStart || r.start < -kFarStart) continue;
        const auto named = parse_date_phrase_at(r.quote, r.letter_date);
        // A quote without a date, or with one that does not exist, such as 31 February, leaves the
        // start alone.
        if (!named || !named->ok()) continue;
        // Moves by whole days to keep the time of day: a start on 10 March at 09:00 with a quote
        // naming 12 March gives a shift of 2, adds 172,800 seconds and ends on 12 March at 09:00.
        const std::int64_t shift = day_number(*named) - day_number(calendar_day_utc3(r.start));
        if (shift == 0) continue;
        VRK_TRY(
            conn.execute("UPDATE proposals SET start = ?2 WHERE id = ?1", {r.id, r.start + shift * kSecondsPerDay}));
    }
    return {};
}

// ---- stretch 2 ----------------------------------------------------------------

Status reread_kinds(Connection& conn, const UserIdentity& me) {
    struct Who {
        std::int64_t id;
        std::string who, quote;
    };
    // Deadlines have no use for the quote here; the empty third column only fills the shared
    // struct.
    VRK_TRY_ASSIGN(auto deadlines,
                   conn.query_rows("SELECT id, who, '' FROM proposals WHERE status = 'new' AND kind = 'deadline' AND "
                                   "who != ''",
                                   {}, [](const Row& r) {
                                       return Who{r.integer(0), r.text(1), r.text(2)};
                                   }));
    for (const auto& d : deadlines)
        if (!about_user(me, d.who)) VRK_TRY(set_kind(conn, d.id, "promise_theirs"));

    // Queried after the deadlines were updated, so a deadline just turned into 'promise_theirs' is
    // read again here and can still become a request. prune_requests has already run by then and
    // sees such a request at the next tidy.
    VRK_TRY_ASSIGN(auto promises,
                   conn.query_rows("SELECT id, who, quote FROM proposals WHERE status = 'new' AND kind = "
                                   "'promise_theirs' AND source != 'protocol'",
                                   {}, [](const Row& r) {
                                       return Who{r.integer(0), r.text(1), r.text(2)};
                                   }));
    for (const auto& p : promises) {
        // The person is tested before the wording: a promise by the user stays a promise even if
        // its quote contains request words.
        if (about_user(me, p.who))
            VRK_TRY(set_kind(conn, p.id, "promise_mine"));
        else if (request_words_regex().test(p.quote))
            VRK_TRY(set_kind(conn, p.id, "request"));
    }
    return {};
}

// A request in the user's own letter is what the user waits for from its recipients.
Status own_requests(Connection& conn, const UserIdentity& me) {
    struct Sent {
        std::int64_t id;
        std::string from, from_name, to, who;
    };
    VRK_TRY_ASSIGN(auto rows,
                   conn.query_rows("SELECT p.id, lower(m.from_addr), m.from_name, m.to_addrs, p.who FROM proposals p\n"
                                   "    JOIN messages m ON m.id = p.message_id WHERE p.status = 'new' AND p.kind = "
                                   "'request'",
                                   {}, [](const Row& r) {
                                       return Sent{r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4)};
                                   }));
    for (const auto& r : rows) {
        if (!written_by_user(me, r.from, r.from_name)) continue;
        // A person already named is kept unless it is blank or the user, who cannot be the one
        // waited for; then the letter's recipients take the place. With "Anna" stored, "Anna"
        // stays even if the letter went to several people.
        const bool keep_who = !text::trim(r.who).empty() && !writer::is_mentioned_in(me, r.who);
        VRK_TRY(make_theirs(conn, r.id, keep_who ? r.who : r.to));
    }
    return {};
}

// A request the user's own reply repeats back was asked by the user.
Status quoted_requests(Connection& conn, const UserIdentity& me) {
    struct Quoted {
        std::int64_t id;
        std::string quote, thread, account;
    };
    VRK_TRY_ASSIGN(auto rows,
                   conn.query_rows("SELECT p.id, p.quote, COALESCE(m.thread_key, ''), m.account_id FROM proposals p\n"
                                   "    JOIN messages m ON m.id = p.message_id WHERE p.status = 'new' AND p.kind = "
                                   "'request' AND length(p.quote) >= ?1",
                                   {static_cast<std::int64_t>(kQuotedMinChars)}, [](const Row& r) {
                                       return Quoted{r.integer(0), r.text(1), r.text(2), r.text(3)};
                                   }));
    struct Letter {
        std::string from, from_name, body, to;
    };
    for (const auto& r : rows) {
        // A missing thread key was read as ''; searching by it would bring up all letters of the
        // account with an empty key, related or not.
        if (r.thread.empty()) continue;
        // The key and the reply both go through alnum_lower, so they are compared in the same
        // form. The cut to 60 characters lets a reply match that repeats only the beginning of a
        // long request.
        const std::string key(text::prefix_chars(text::alnum_lower(r.quote), kQuotedKeyChars));
        VRK_TRY_ASSIGN(auto letters,
                       conn.query_rows("SELECT lower(from_addr), from_name, body_text, to_addrs FROM messages WHERE "
                                       "thread_key = ?1 AND account_id = ?2",
                                       {r.thread, r.account}, [](const Row& m) {
                                           return Letter{m.text(0), m.text(1), m.text(2), m.text(3)};
                                       }));
        for (const auto& l : letters) {
            if (!written_by_user(me, l.from, l.from_name)) continue;
            // The quoted tail is cut off first. Otherwise an ordinary answer with the whole letter
            // quoted below it would contain the request and count as the user asking it.
            if (text::alnum_lower(writer::strip_quoted_tail(l.body)).find(key) == std::string::npos) continue;
            VRK_TRY(make_theirs(conn, r.id, l.to));
            // One matching reply settles it; going on would only overwrite the person with the
            // recipients of another letter.
            break;
        }
    }
    return {};
}

// ---- stretch 3 ----------------------------------------------------------------

struct Waiting {
    // `day` is start / 86400 as the database divides it, the same measure the query of
    // proposal_rows.cpp uses.
    std::int64_t id;
    std::string account, kind;
    std::int64_t day;
    std::string quote, title;
};

// `r` is the proposal under test, `k` an older one that stays. Identical quotes of 50 characters
// 30 days apart match whatever the kind. Identical quotes of 20 characters 30 days apart also need
// nearly the same title. Two days apart, the same title is enough, whatever the quotes say. Titles
// with differing names never match.
bool repeats(const Waiting& r, const Waiting& k) {
    if (r.account != k.account) return false;
    const std::int64_t d = r.day > k.day ? r.day - k.day : k.day - r.day;
    const bool meeting_differs = (r.kind == "meeting") != (k.kind == "meeting");
    const bool same_quote = text::same_key(r.quote, k.quote);
    const bool long_quote = text::char_count(r.quote) >= kLongQuoteChars && same_quote && d <= kSameMatterDays;
    const bool names_differ = text::names_differ(r.title, k.title);
    bool close = false;
    // The check for an empty quote keeps two proposals without quotes from passing as quoting the
    // same passage.
    if (!r.quote.empty() && same_quote && d <= kSameMatterDays) close = text::near_same_words(r.title, k.title);
    if (d <= kNearDays) {
        if (!r.quote.empty() && text::word_overlap(r.quote, k.quote) && text::word_overlap(r.title, k.title))
            close = true;
        else if (text::same_key(r.title, k.title))
            close = true;
        else
            close = close || text::near_same_words(r.title, k.title);
    }
    // A meeting matches something that is not a meeting only through a long identical quote, and
    // not even that overrides differing names.
    if (meeting_differs || names_differ || long_quote) return long_quote && !names_differ;
    return close;
}

// The oldest of repeated proposals stays.
Status mark_duplicates(Connection& conn) {
    VRK_TRY_ASSIGN(auto rows, conn.query_rows("SELECT id, account_id, kind, start / 86400, quote, title FROM proposals "
                                              "WHERE status = 'new' ORDER BY id",
                                              {}, [](const Row& r) {
                                                  return Waiting{r.integer(0), r.text(1), r.text(2),
                                                                 r.integer(3), r.text(4), r.text(5)};
                                              }));
    std::vector<Waiting> kept;
    for (auto& r : rows) {
        // Compared with survivors only, so repeats do not chain: with one title, different quotes
        // and days 1, 4 and 7, the second repeats the first and goes, while the third is six days
        // from the first and stays.
        if (std::ranges::any_of(kept, [&](const Waiting& k) { return repeats(r, k); }))
            VRK_TRY(set_status(conn, r.id, "duplicate"));
        else
            kept.push_back(std::move(r));
    }
    return {};
}

// Three sweeps: dated proposals whose start has passed, timed meetings with a calendar event
// within 1,200 seconds (20 minutes) that is not cancelled, and undated ones that have waited too
// long. In the second, substr(uid, 10) skips the nine characters of "proposal-", so "proposal-42"
// exempts proposal 42.
Status expire_past(Connection& conn, std::int64_t now) {
    struct Past {
        std::int64_t id;
        std::string text, kind;
        std::int64_t start;
    };
    // The cutoff lies an hour back, so something due 30 minutes ago is not even read.
    VRK_TRY_ASSIGN(auto rows, conn.query_rows("SELECT id, title || ' ' || quote, kind, start FROM proposals WHERE "
                                              "status = 'new' AND dated = 1 AND start < ?1",
                                              {now - kPastGrace}, [](const Row& r) {
                                                  return Past{r.integer(0), r.text(1), r.text(2), r.integer(3)};
                                              }));
    for (const auto& r : rows) {
        const bool recent = r.start >= now - kLateGrace;
        // Billing text earns the three days whatever the kind; without it only a request does. A
        // bill or a request two days past stays, a meeting two hours past expires, and after four
        // days all of them go.
        const bool stays = billing_notice_regex().test(r.text) ? recent : r.kind == "request" && recent;
        if (!stays) VRK_TRY(set_status(conn, r.id, "expired"));
    }
    // A timed meeting the calendar already holds, unless that event was made from it.
    VRK_TRY(conn.execute(
        "UPDATE proposals SET status = 'expired' WHERE status = 'new' AND kind = 'meeting' AND has_time = 1\n"
        "    AND EXISTS (SELECT 1 FROM events ev WHERE ev.status != 'cancelled' AND ABS(ev.start - proposals.start) "
        "<= 1200)\n"
        "    AND id NOT IN (SELECT CAST(substr(uid, 10) AS INTEGER) FROM events WHERE uid LIKE 'proposal-%')"));
    // Judged by age alone, since the start of an undated proposal says nothing about when it is
    // due.
    VRK_TRY(
        conn.execute("UPDATE proposals SET status = 'expired' WHERE status = 'new' AND dated = 0 AND created_at < ?1",
                     {now - kUndatedLife}));
    return {};
}

}  // namespace

// The order matters: dates are corrected before duplicates and expiry compare them, and kinds are
// settled before the duplicate and expiry rules look at them. Duplicates come before expiry, so a
// repeat is still weighed against an older proposal that this same call may expire.
Status tidy_open_proposals(store::Store& store, std::int64_t now) {
    // Every step works on waiting proposals only; without any there is nothing to
    // tidy, and the user's identity (a pass over the letters) is not read.
    {
        // The braces end this lock before the identity is read below. Since the lock is given up
        // between stretches, each step queries the waiting rows afresh instead of reusing a list.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(const auto waiting,
                       conn->query_row("SELECT EXISTS (SELECT 1 FROM proposals WHERE status = 'new')", {},
                                       [](const Row& r) { return r.integer(0) != 0; }));
        if (!waiting) return {};
    }
    {
        auto me = persons::user_identity(store);
        auto conn = store.lock();
        // Without an identity only the pruning is skipped and the dates are still corrected; a
        // failure of the second read below ends the tidy with its error.
        if (me) VRK_TRY(prune_requests(*conn, *me));
        VRK_TRY(redate(*conn));
    }
    {
        // These three steps cannot tell the user from others without the identity, so here its
        // failure is returned. It is read before the lock is taken, as user_identity works on the
        // store itself.
        VRK_TRY_ASSIGN(const auto me, persons::user_identity(store));
        auto conn = store.lock();
        VRK_TRY(reread_kinds(*conn, me));
        VRK_TRY(own_requests(*conn, me));
        VRK_TRY(quoted_requests(*conn, me));
    }
    // The last stretch compares and ages rows without needing to know who the user is.
    auto conn = store.lock();
    VRK_TRY(mark_duplicates(*conn));
    return expire_past(*conn, now);
}

}  // namespace vrk::proposals
