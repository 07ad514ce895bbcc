/*
 * Turns a waiting proposal the user confirmed into a calendar event or a task, then marks the
 * proposal accepted. accept_proposal finds the proposal among the open ones, resolves the person's
 * address if a task is to be made, and then does its writes under one lock through store_meeting
 * or store_task. The status update comes last, so an earlier error leaves the proposal waiting to
 * be accepted again. What the user confirmed (title, start, response) comes from the Acceptance,
 * the rest from the stored proposal.
 */
#include "core/proposals/accept_proposal.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/persons/address_by_name.hpp"
#include "core/proposals/open_proposals.hpp"
#include "core/proposals/proposal_rows.hpp"
#include "core/store/store.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kMeetingLength = 3'600;
// A date without a time reminds in the morning of that day (10:00 at UTC+3).
constexpr std::int64_t kMorningReminder = 25'200;

// The address behind the proposal's person: the first listed address when the
// text holds any, the one card or contact of a single name otherwise. A list
// of names has no one address.
Result<std::string> address_of(store::Store& store, std::string_view who) {
    // Comma-separated parts are tried in order and those without an @ are skipped, so a plain name
    // followed by a name with a bracketed address gives the bracketed one.
    if (who.find('@') != std::string_view::npos) {
        while (!who.empty()) {
            const auto comma = who.find(',');
            std::string_view part = who.substr(0, comma);
            if (part.find('@') != std::string_view::npos) {
                const auto open = part.find('<');
                // The search for the closing bracket starts at the opening one, so a stray >
                // earlier in the part cannot make the length below wrap around.
                const auto close = part.find('>', open == std::string_view::npos ? 0 : open);
                if (open != std::string_view::npos && close != std::string_view::npos)
                    return std::string(part.substr(open + 1, close - open - 1));
                return std::string(text::trim(part));
            }
            if (comma == std::string_view::npos) break;
            who.remove_prefix(comma + 1);
        }
        return std::string();
    }
    if (who.find(',') != std::string_view::npos || text::trim(who).empty()) return std::string();
    // A name too short to look up comes back as itself, which is no address.
    VRK_TRY_ASSIGN(auto found, persons::resolve_person_email(store, who));
    return found.find('@') == std::string::npos ? std::string() : std::move(found);
}

// Builds the event from the confirmed title and time and the proposal's quote and person. The uid
// depends on the proposal's id alone, so accepting the same proposal again after a failure names
// the same event.
calendar::Event meeting_of(const ProposalDto& p, const Acceptance& a) {
    calendar::Event e;
    e.uid = "proposal-" + std::to_string(p.id);
    e.summary = a.title;
    e.all_day = !a.has_time;
    // An all-day event runs from one UTC midnight to the next: day 20,000 starts at 1,728,000,000
    // and ends at 1,728,086,400. A timed one lasts an hour from its start.
    e.start = a.has_time ? a.start : proposal_day(a.start) * kSecondsPerDay;
    e.end = e.start + (a.has_time ? kMeetingLength : kSecondsPerDay);
    e.description = p.quote;
    e.organizer_name = p.who;
    e.status = "confirmed";
    e.method = "LOCAL";
    return e;
}

Status store_meeting(store::Connection& conn, const ProposalDto& p, const Acceptance& a) {
    const auto event = meeting_of(p, a);
    VRK_TRY(
        conn.execute("INSERT OR REPLACE INTO events (account_id, uid, data, start, end_at, status, "
                     "sequence, message_id, response) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, 'confirmed', 0, ?6, ?7)",
                     {p.account_id, event.uid, event.to_json(), event.start, event.end, p.message_id,
                      a.response == "tentative" ? "tentative" : "accepted"}));
    return {};
}

// The proposal's source decides first; for other sources a linked letter makes the task "mail" and
// its absence "manual". task_reference relies on the "mail" answer to know when to look for a
// Message-ID.
std::string task_source(const ProposalDto& p) {
    if (p.source == "chat") return "chat";
    if (p.source == "protocol") return "meeting";
    if (p.source == "telegram") return "telegram";
    return p.message_id ? "mail" : "manual";
}

// A letter's Message-ID names it on every device; a letter that is gone or
// has none leaves the proposal's own origin to stand in. A read that fails is
// the answer, before the task is written.
Result<std::string> task_reference(store::Connection& conn, const ProposalDto& p, std::string_view source) {
    if (source != "mail" || !p.message_id) return p.origin_ref;
    auto mid = conn.query_row("SELECT COALESCE(message_id, '') FROM messages WHERE id = ?1", {*p.message_id},
                              [](const store::Row& r) { return r.text(0); });
    if (!mid) {
        // A deleted letter is an expected case and falls back to origin_ref, while other errors
        // stop the acceptance.
        if (store::is_no_row(mid.error())) return p.origin_ref;
        return std::move(mid).error();
    }
    return mid->empty() ? p.origin_ref : std::move(*mid);
}

Status store_task(store::Connection& conn, const ProposalDto& p, const Acceptance& a, const std::string& who_email,
                  std::int64_t now) {
    VRK_TRY_ASSIGN(const auto open_titles,
                   store::collect_string_rows(conn, "SELECT title FROM tasks WHERE status = 'open'"));
    // An overlapping open task counts as success without an insert, and the caller goes on to mark
    // the proposal accepted.
    if (std::ranges::any_of(open_titles, [&](const std::string& t) { return text::word_overlap(t, a.title); }))
        return {};
    const std::string kind = a.response == "todo" || a.response == "waiting" ? a.response
                             : p.kind == "promise_theirs"                    ? "waiting"
                                                                             : "todo";
    // Waiting on a request means waiting on its sender, who is not the person asked.
    const std::string who = p.kind == "request" && kind == "waiting" ? std::string() : p.who;
    std::optional<std::int64_t> due, remind_at;
    // A start of 0 means no date, so both columns stay NULL. For a date without a time on day
    // 20,000 the reminder is 1,728,000,000 + 25,200 = 1,728,025,200, while due keeps the start as
    // given.
    if (a.start != 0) {
        due = a.start;
        remind_at = a.has_time ? a.start : proposal_day(a.start) * kSecondsPerDay + kMorningReminder;
    }
    const std::string source = task_source(p);
    VRK_TRY_ASSIGN(const std::string reference, task_reference(conn, p, source));
    VRK_TRY(
        conn.execute("INSERT INTO tasks (account_id, kind, title, due, who, message_id, quote, "
                     "created_at, remind_at, who_email, "
                     "source, source_ref, source_title, source_msg, origin_box) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                     {p.account_id, kind, a.title, due, who, p.message_id, p.quote, now, remind_at, who_email, source,
                      reference, p.origin_title, p.origin_msg, p.origin_box}));
    return {};
}

}  // namespace

Status accept_proposal(store::Store& store, const Acceptance& a, std::int64_t now) {
    VRK_TRY_ASSIGN(auto waiting, list_open_proposals(store, "new", now));
    const auto it = std::ranges::find(waiting, a.id, &ProposalDto::id);
    // The list holds proposals still "new", so accepting one a second time ends here instead of
    // making another event or task.
    if (it == waiting.end()) return CoreError::not_found("предложение");
    const ProposalDto& p = *it;
    std::string who_email;
    if (p.kind != "meeting") {
        // Resolved before the lock below is taken, since the lookup works on the store itself and
        // not on a connection.
        VRK_TRY_ASSIGN(who_email, address_of(store, p.who));
    }

    auto conn = store.lock();
    if (p.kind == "meeting") {
        VRK_TRY(store_meeting(*conn, p, a));
    } else {
        VRK_TRY(store_task(*conn, p, a, who_email, now));
    }
    // The confirmed title and start overwrite the proposed ones, so the accepted proposal agrees
    // with the event or task made from it.
    VRK_TRY(conn->execute("UPDATE proposals SET status = 'accepted', title = ?2, start = ?3 WHERE id = ?1",
                          {a.id, a.title, a.start}));
    return {};
}

}  // namespace vrk::proposals
