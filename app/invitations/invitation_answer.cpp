// The command answers once the answer is stored; the letter runs detached,
// so the page learns its fate only from "rsvp-sent".
#include "app/invitations/invitation_answer.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <exception>
#include <utility>

#include "app/accounts/account_lookup.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/invitations/calendar_answer.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/ics/reply_ics.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/persons/user_identity.hpp"
#include "core/text/ascii_case.hpp"

namespace vrk::invitations {
namespace {

namespace asio = boost::asio;

// The mark decides the payload's shape: "" gives {uid, ok: true}, "demo" gives {uid, ok: true,
// demo: true}, and "error" gives {uid, ok: false, error}. `error` is read only for the last one.
// The emit result is ignored, as the answer is already settled by then.
void tell_page(const shell::AppHandle& app, const std::string& uid, std::string_view mark,
               const std::string& error = {}) {
    json::Value payload = json::Value::object();
    payload["uid"] = uid;
    payload["ok"] = mark != "error";
    if (mark == "error")
        payload["error"] = error;
    else if (!mark.empty())
        payload[std::string(mark)] = true;
    (void)events::emit_json_event(app.events(), events::names::kRsvpSent, payload);
}

// Whatever is neither "accepted" nor "tentative" gets the declined wording; nothing here rejects
// an unknown response.
std::string_view answer_label(std::string_view response) {
    if (response == "accepted") return "Принято";
    if (response == "tentative") return "Под вопросом";
    return "Отклонено";
}

// The lower-case form for the letter's body. Its cases have to match answer_label, since one
// letter carries both.
std::string_view answer_word(std::string_view response) {
    if (response == "accepted") return "принято";
    if (response == "tentative") return "под вопросом";
    return "отклонено";
}

// For a mailbox with the sender name "Отдел" and an accepted event "Планёрка", the subject is
// "Принято: Планёрка" and the body "Отдел: принято — «Планёрка».".
mail::Outgoing answer_letter(const mail::AccountSummary& account, const calendar::Event& event,
                             const std::string& response, std::int64_t now) {
    const std::string& name = account.sender_name.empty() ? account.email : account.sender_name;
    mail::Outgoing letter;
    letter.to = event.organizer;
    letter.subject = std::string(answer_label(response)) + ": " + event.summary;
    letter.body = name + ": " + std::string(answer_word(response)) + " — «" + event.summary + "».";
    // The calendar part gets the sender name as stored, possibly empty, and not the fallback to
    // the address that the body uses.
    letter.calendar =
        calendar::build_rsvp_reply_ics(event, account.email, account.sender_name, response, now);
    return letter;
}

// A failed sign-in is returned in the same form as a failed sending, so send_answer_letter handles
// both in one branch.
asio::awaitable<Status> send_letter(const shell::AppHandle& app, const mail::AccountSummary& account,
                                    mail::Outgoing letter) {
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, account);
    if (!auth) co_return std::move(auth).error();
    co_return co_await letters::send_with_timeout(app, account, std::move(*auth), std::move(letter));
}

// Everything but `state` is held by value, as the coroutine runs on after respond_event has
// returned. `previous` is the answer the event had before this one and is needed only when the
// letter fails.
asio::awaitable<void> send_answer_letter(shell::AppHandle app, shell::AppState& state,
                                         mail::AccountSummary account, calendar::Event event,
                                         std::string response, std::string uid, std::string previous) {
    try {
        const std::int64_t now = letters::sending_services(app).now();
        auto sent = co_await send_letter(app, account, answer_letter(account, event, response, now));
        if (sent) {
            tell_page(app, uid, "");
            co_return;
        }
        (void)co_await shell::run_blocking(app.runtime(), [&] {
            // Runs before the page is told, so that a page reading the event again on "rsvp-sent"
            // can already find the earlier answer. Only the stored answer goes back; the calendar
            // write is a separate coroutine and is not recalled.
            return calendar::put_back_event_response(state.store(), account.id, uid, response, previous);
        });
        tell_page(app, uid, "error", sent.error().text());
    } catch (...) {
        shell::record_fault(std::current_exception(), "ответ на приглашение");
    }
}

}  // namespace

asio::awaitable<Status> respond_event(const shell::AppHandle& app, shell::AppState& state,
                                      std::string account_id, std::string uid, std::string response) {
    // The job captures locals by reference. That holds because the coroutine stays suspended, with
    // its frame intact, until the job has finished.
    auto found = co_await shell::run_blocking(
        app.runtime(), [&] { return calendar::find_event_by_uid(state.store(), account_id, uid); });
    if (!found) co_return std::move(found).error();
    if (!*found) co_return CoreError::not_found("событие");
    // Read before the new answer is stored, so row.response still holds the earlier one. Loading
    // the row after set_event_response would leave send_answer_letter with nothing to put back.
    calendar::CalendarEvent row = std::move(**found);

    auto stored = co_await shell::run_blocking(app.runtime(), [&] {
        return calendar::set_event_response(state.store(), account_id, uid, response);
    });
    if (!stored) co_return stored;
    // From here the answer is stored and on its way into the calendar, whatever the letter does.
    asio::co_spawn(app.runtime().executor(), record_answer_in_calendar(app, state, account_id, uid, response),
                   asio::detached);

    // An error returned from here on does not mean that nothing happened: the answer is stored and
    // its calendar write has been started.
    auto account = co_await accounts::find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();
    // Both cases report the mark "demo", so the page cannot tell a demo mailbox from an event
    // without an organiser.
    if (account->provider == mail::MailProvider::Demo || row.event.organizer.empty()) {
        tell_page(app, uid, "demo");
        co_return Status{};
    }
    auto identity =
        co_await shell::run_blocking(app.runtime(), [&] { return persons::user_identity(state.store()); });
    if (!identity) co_return std::move(identity).error();
    for (const auto& own : identity->addrs)
        if (text::equal_ignoring_ascii_case(row.event.organizer, own)) {
            tell_page(app, uid, "self");
            co_return Status{};
        }
    // The last use of these locals, so they are moved into the coroutine. The calendar coroutine
    // above was given copies, which is why `uid` and `response` are still intact here.
    asio::co_spawn(app.runtime().executor(),
                   send_answer_letter(app, state, std::move(*account), std::move(row.event), std::move(response),
                                      std::move(uid), std::move(row.response)),
                   asio::detached);
    co_return Status{};
}

}  // namespace vrk::invitations
