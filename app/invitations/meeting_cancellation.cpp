// No store lock is held across an await: each look-up is its own blocking
// job, so the mailbox list of the organiser's mailbox is read afresh.
#include "app/invitations/meeting_cancellation.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "app/accounts/account_lookup.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/calendar/event_deletion_push.hpp"
#include "app/invitations/organiser_rule.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/single_store_jobs.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event_deletion.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/ics/cancel_ics.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/user_identity.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"
#include "core/time/local_time_text.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::invitations {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kOnlyTheOrganiser =
    "отменить может только организатор — вы можете ответить «Не пойду»";

// What the detached part needs once the command has answered.
struct Cancellation {
    // The organiser's mailbox, or the mailbox the command was called for when the meeting names no
    // organiser.
    mail::AccountSummary sender;
    // Empty means that no letter goes out: either nobody else is invited or the calendar server
    // tells the attendees itself.
    std::vector<std::string> recipients;
    // Kept whole, because the stored row is already in the trash when the letter is composed.
    calendar::Event event;
    // The mailbox the command was called for, whose pending deletions are pushed. It differs from
    // sender.id when the meeting was opened from another of the user's mailboxes.
    std::string account_id;
    std::string uid;
};

// One letter goes to all recipients: two addresses a and b give the header "a, b". The body names
// the author by sender name, or by address when that is empty, while the calendar part gets the
// sender name as stored.
mail::Outgoing cancellation_letter(const Cancellation& c, std::int64_t now) {
    const std::string& author =
        c.sender.sender_name.empty() ? c.sender.email : c.sender.sender_name;
    mail::Outgoing letter;
    letter.to = text::joined(c.recipients, ", ");
    letter.subject = "Отменено: " + c.event.summary;
    letter.body = author + " отменил(а) встречу «" + c.event.summary + "» (" +
                  time::local_time_text(c.event.start, "%d.%m.%Y %H:%M") + ").";
    letter.calendar =
        calendar::cancellation_ics(c.event, c.sender.email, c.sender.sender_name, now);
    return letter;
}

// Signing in comes first because sending consumes the credentials. Either failure comes back as
// one Status, whose text ends up in the "event-cancel" error.
asio::awaitable<Status> send_letter(const shell::AppHandle& app,
                                    const mail::AccountSummary& account, mail::Outgoing letter) {
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, account);
    if (!auth) co_return std::move(auth).error();
    co_return co_await letters::send_with_timeout(app, account, std::move(*auth),
                                                  std::move(letter));
}

// Joins failures into one line: "a" added to an empty outcome gives "a", and "b" after it gives
// "a; b".
void add_note(std::string& outcome, const std::string& note) {
    if (!outcome.empty()) outcome += "; ";
    outcome += note;
}

// The letter and the calendar deletion are independent: a failed letter is noted in `outcome` and
// the deletion is still attempted. The event sent at the end reports both.
asio::awaitable<void> notify_cancellation(shell::AppHandle app, shell::AppState& state,
                                          Cancellation c) {
    try {
        std::string outcome;
        // Only the letter is skipped here; the deletion on the server below still runs.
        if (!c.recipients.empty() && c.sender.provider != mail::MailProvider::Demo) {
            const std::int64_t now = letters::sending_services(app).now();
            auto sent = co_await send_letter(app, c.sender, cancellation_letter(c, now));
            if (!sent)
                outcome = "письмо об отмене участникам не ушло (" + sent.error().text() +
                          ") — сообщите им сами или повторите позже";
        }
        // Failure shows in two ways: the call itself may fail, or it may succeed and return a list
        // of messages. An empty list joins to an empty string, which counts as success.
        auto pushed = co_await calendar::push_pending_deletions_to_caldav(app, state, c.account_id);
        std::string server_failure;
        if (!pushed)
            server_failure = pushed.error().text();
        else
            server_failure = text::joined(*pushed, "; ");
        if (!server_failure.empty())
            add_note(outcome, "в календаре Яндекса встреча пока не удалена: " + server_failure +
                                  " — повторю при синхронизации");

        json::Value payload = json::Value::object();
        payload["uid"] = c.uid;
        payload["summary"] = c.event.summary;
        // Success is the absence of notes. With the letter sent and one server message, `ok` is
        // false and `error` holds just the calendar note.
        payload["ok"] = outcome.empty();
        payload["error"] = outcome;
        (void)events::emit_json_event(app.events(), events::names::kEventCancel, payload);
    } catch (...) {
        // The coroutine is spawned detached, so an exception is recorded here or lost.
        shell::record_fault(std::current_exception(), "отмена встречи");
    }
}

}  // namespace

// Every refusal comes before the first deletion, so a refused call leaves the meeting in place.
// After that the order is recipients, trash, then the detached letter and server deletion.
asio::awaitable<Result<std::optional<std::string>>> cancel_meeting(const shell::AppHandle& app,
                                                                   shell::AppState& state,
                                                                   std::string account_id,
                                                                   std::string uid) {
    auto found = co_await shell::run_blocking(
        app.runtime(), [&] { return calendar::find_event_by_uid(state.store(), account_id, uid); });
    if (!found) co_return std::move(found).error();
    if (!*found) co_return CoreError::not_found("встреча");
    calendar::Event event = std::move((*found)->event);

    auto account = co_await accounts::find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();
    // A provisional choice: it is replaced below when the organiser's address belongs to another
    // mailbox.
    mail::AccountSummary sender = std::move(*account);
    auto identity = co_await shell::run_blocking(
        app.runtime(), [&] { return persons::user_identity(state.store()); });
    if (!identity) co_return std::move(identity).error();
    const std::string organizer = text::to_lower(event.organizer);
    auto mailboxes = co_await shell::run_blocking(
        app.runtime(), [&] { return mail::list_accounts(state.store()); });
    if (!mailboxes) co_return std::move(mailboxes).error();

    // A meeting without an organiser is anybody's to call off.
    if (!organizer.empty()) {
        // The user can count as organiser through the identity alone, without a connected mailbox
        // for that address. This check may therefore pass and the mailbox search below still find
        // nothing.
        if (!user_organises(organizer, *identity, *mailboxes))
            co_return CoreError::chat(std::string(kOnlyTheOrganiser));
        if (!text::equal_ignoring_ascii_case(organizer, sender.email)) {
            auto again = co_await shell::run_blocking(
                app.runtime(), [&] { return mail::list_accounts(state.store()); });
            if (!again) co_return std::move(again).error();
            const mail::AccountSummary* own = organiser_mailbox(*again, organizer);
            if (!own)
                co_return CoreError::chat(
                    "встреча создана с адреса " + organizer +
                    ", а этого ящика нет в «Ворна Корданте» — отмените её в календаре этого "
                    "адреса или подключите ящик");
            // `own` points into `again`, which ends with this block, so the summary has to be
            // taken over here. The pointer is to const, so the move makes a copy.
            sender = std::move(*own);
        }
    }

    // Built only after the sender is settled, because the address left out must be the one the
    // letter is sent from. With attendees a and b and sender a, only b remains.
    std::vector<std::string> recipients;
    for (const auto& attendee : event.attendees)
        if (!text::equal_ignoring_ascii_case(attendee, sender.email))
            recipients.push_back(attendee);
    // Yandex's calendar tells the attendees of a meeting it holds; a letter too would be a second
    // notice.
    auto on_server = co_await shell::run_blocking(app.runtime(), [&] {
        // The question is asked for the organiser's mailbox and not for `account_id`, as it is the
        // organiser's calendar that would notify the attendees.
        return calendar::caldav::event_server_ref(state.store(), sender.id, event.uid);
    });
    if (on_server && *on_server) {
        auto schedules =
            co_await store_jobs::yandex_caldav_job(app.runtime(), state.store_handle(), sender.id);
        // Cleared only when both look-ups succeed and say so. If either fails, the recipients stay
        // and the letter goes out, at the risk of a second notice rather than none.
        if (schedules && *schedules) recipients.clear();
    }

    // The given mailbox's row goes first, then the copies with the same uid in the others. The
    // first failing step ends the job, and the command then returns that error without starting
    // the letter or the server deletion.
    auto removed = co_await shell::run_blocking(app.runtime(), [&]() -> Status {
        // Read once, so that all copies carry the same deletion time.
        const std::int64_t now = time::unix_seconds_now();
        VRK_TRY(calendar::delete_event_to_trash(state.store(), account_id, uid, now));
        VRK_TRY_ASSIGN(auto all, mail::list_accounts(state.store()));
        for (const auto& other : all) {
            if (other.id == account_id) continue;
            VRK_TRY_ASSIGN(auto copy, calendar::find_event_by_uid(state.store(), other.id, uid));
            // A mailbox without a copy is the normal case and is passed over; only a failed
            // look-up is an error.
            if (copy) VRK_TRY(calendar::delete_event_to_trash(state.store(), other.id, uid, now));
        }
        return Status{};
    });
    if (!removed) co_return std::move(removed).error();

    // Copied out before `event` is moved into the Cancellation below.
    std::optional<std::string> conference;
    if (!event.conference.empty()) conference = event.conference;
    asio::co_spawn(
        app.runtime().executor(),
        notify_cancellation(app, state,
                            Cancellation{std::move(sender), std::move(recipients), std::move(event),
                                         std::move(account_id), std::move(uid)}),
        asio::detached);
    co_return conference;
}

}  // namespace vrk::invitations
