// Every step before the transmission only reads: a failure there leaves no
// trace on the server. Store work runs as blocking jobs; the network steps
// hold no lock. The Sent copy needs a second connection, so a letter the user
// sends is answered as soon as the SMTP server has taken it.
#include "app/letters/letter_sending.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "app/accounts/account_lookup.hpp"
#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/letters/letter_files.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/listing_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/json/strict_parse.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "core/mail/shared/sender_box.hpp"
#include "core/text/base64.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;

// The one way to the SMTP server for every kind of sending here. The answer carries the message's
// bytes and its Message-ID, which the callers that file a Sent copy need afterwards. The route is
// looked up at each send, so registered services apply here too.
asio::awaitable<Result<mail::MimeMessage>> transmit(const shell::AppHandle& app,
                                                    const mail::AccountSummary& account,
                                                    mail::ImapAuth auth, mail::Outgoing letter) {
    co_return co_await mail::send_outgoing(account.provider, account.email, account.sender_name,
                                           std::move(auth), std::move(letter),
                                           sending_services(app).route);
}

// The forwarded letter's attachments, in its order, after the letter's own.
asio::awaitable<Status> add_forwarded_attachments(const shell::AppHandle& app,
                                                  shell::AppState& state, mail::Outgoing& letter) {
    // A letter that forwards nothing passes through unchanged, with no fetch.
    if (!letter.forward_of) co_return Status{};
    auto source = co_await fetch_raw_message(app, state, *letter.forward_of);
    if (!source) co_return std::move(source).error();
    auto files = co_await shell::run_blocking(
        app.runtime(), [&source] { return mail::extract_attachments(*source); });
    if (!files) co_return std::move(files).error();
    // Appending keeps the letter's own files first: with two of its own and three forwarded, the
    // forwarded ones become the third to fifth. The contents are encoded because an outgoing
    // letter carries them as base64 text.
    for (auto& file : *files)
        letter.attachments.push_back(
            {std::move(file.name), std::move(file.mime), text::base64_encode(file.bytes)});
    co_return Status{};
}

// The shared box whose Sent folder gets the copy; nothing on every failure.
asio::awaitable<std::optional<mail::SharedBoxSender>> shared_box_of(
    const shell::AppHandle& app, shell::AppState& state, const std::string& account_id,
    const std::optional<std::string>& sender) {
    auto box = co_await shell::run_blocking(
        app.runtime(), [&] { return mail::find_shared_box(state.store(), account_id, sender); });
    // A failed lookup is treated like a sender that is no shared box, so the copy is still filed,
    // in the account's own Sent.
    if (!box) co_return std::nullopt;
    co_return std::move(*box);
}

// Runs detached and outlives the call that started it, so everything except the application state
// is taken by value. The state is held by reference and must outlive the task.
asio::awaitable<void> file_sent_copy(shell::AppHandle app, shell::AppState& state,
                                     mail::AccountSummary account, mail::ImapAuth auth,
                                     std::optional<std::string> sender, std::string source,
                                     std::string message_id) {
    try {
        auto box = co_await shared_box_of(app, state, account.id, sender);
        auto filed = co_await mail::append_to_sent(account.email, account.provider, std::move(auth),
                                                   std::move(source), std::move(message_id),
                                                   std::move(box), sending_services(app).pace);
        // The letter has already gone out, so a copy that could not be filed is only logged.
        if (!filed)
            log::module_logger("vrk_lib::commands")
                ->warn("копия в «Отправленные»: {}", filed.error().text());
    } catch (...) {
        shell::record_fault(std::current_exception(), "копия в «Отправленные»");
    }
    // Stands after the try block, so the account is synchronised whether the copy was filed,
    // refused or ended in an exception.
    accounts::spawn_account_sync(app, account.id);
}

// Claimed letters that this call does not send go back to the queue, where
// the background sender finds them at its next tick.
asio::awaitable<void> give_back(const shell::AppHandle& app, shell::AppState& state,
                                const std::vector<mail::ScheduledLetter>& claimed,
                                std::int64_t kept) {
    const std::int64_t now = sending_services(app).now();
    // With letters 4, 7 and 9 claimed and 7 kept, 4 and 9 become "pending" again with no failure
    // text. If the kept id is not among them, all go back. A status that cannot be written is
    // ignored and the loop goes on.
    for (const auto& letter : claimed) {
        if (letter.id == kept) continue;
        (void)co_await shell::run_blocking(app.runtime(), [&] {
            return mail::set_scheduled_status(state.store(), letter.id, "pending", std::nullopt,
                                              now);
        });
    }
}

// How one claimed letter went: its "to" or the failure's text, and whether its status was recorded.
struct SendOutcome {
    // Filled only when the send succeeded; `failure` decides which case it is.
    std::string to;
    std::optional<std::string> failure;
    // Kept apart from `failure`, because a letter can go out and its status still fail to be
    // written.
    Status recorded;
};

asio::awaitable<SendOutcome> send_and_record(const shell::AppHandle& app, shell::AppState& state,
                                             mail::ScheduledLetter letter) {
    // Taken before the letter is moved into the send, since the status is written under this id
    // afterwards.
    const std::int64_t id = letter.id;
    SendOutcome outcome;
    auto sent = co_await send_scheduled_item(app, state, std::move(letter));
    if (sent)
        outcome.to = std::move(*sent);
    else
        outcome.failure = sent.error().text();
    // Read after the send, so the recorded time is when the attempt ended and not when it began.
    const std::int64_t now = sending_services(app).now();
    // The failure's text goes into the store together with "failed"; a "sent" letter is stored
    // with none.
    outcome.recorded = co_await shell::run_blocking(app.runtime(), [&] {
        return mail::set_scheduled_status(state.store(), id, outcome.failure ? "failed" : "sent",
                                          outcome.failure, now);
    });
    co_return outcome;
}

// The sender's own task for one claimed letter. A status that cannot be
// recorded leaves the letter "sending"; the user still hears how the send went.
asio::awaitable<void> send_claimed(shell::AppHandle app, shell::AppState& state,
                                   mail::ScheduledLetter letter) {
    // Nothing awaits this task, so an exception has to end here, where it is recorded as a fault.
    try {
        auto outcome = co_await send_and_record(app, state, std::move(letter));
        json::Value reminder = json::Value::object();
        reminder["title"] = outcome.failure ? "Не удалось отправить отложенное письмо"
                                            : "Отложенное письмо отправлено";
        // The user sees the error's text after a failure and the recipient after a success.
        reminder["body"] = outcome.failure ? *outcome.failure : outcome.to;
        (void)events::emit_json_event(app.events(), events::names::kReminder, reminder);
        (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    } catch (...) {
        shell::record_fault(std::current_exception(), "отправка отложенного письма");
    }
}

}  // namespace

std::int64_t SendingServices::now() const {
    // An empty function would throw when called, so it is tested first.
    return utc_now ? utc_now() : time::unix_seconds_now();
}

const SendingServices& sending_services(const shell::AppHandle& app) {
    // Looked up on every call, so registered services win over the defaults even if the defaults
    // were used before.
    if (const auto* registered = app.managed().find<SendingServices>()) return *registered;
    static const SendingServices real;
    return real;
}

asio::awaitable<Result<std::string>> send_message(const shell::AppHandle& app,
                                                  shell::AppState& state, std::string account_id,
                                                  mail::Outgoing letter) {
    auto account = co_await accounts::find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();
    // Only success or failure matters at this point. The box for the Sent copy is looked up later,
    // in the background task.
    auto sender = co_await shell::run_blocking(app.runtime(), [&] {
        return mail::shared_box_for_sender(state.store(), *account, letter);
    });
    if (!sender) co_return std::move(sender).error();
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, *account);
    if (!auth) co_return std::move(auth).error();
    auto forwarded = co_await add_forwarded_attachments(app, state, letter);
    if (!forwarded) co_return std::move(forwarded).error();

    // Copied out before the letter is moved into the transmission, because choosing the Sent
    // folder needs the sender afterwards.
    std::optional<std::string> from = letter.from_addr;
    // The credentials are copied here, since the Sent copy signs in with them again.
    auto sent = co_await transmit(app, *account, *auth, std::move(letter));
    if (!sent) co_return std::move(sent).error();
    // The bytes are moved into the task, but the Message-ID is copied because the answer below
    // still needs it.
    asio::co_spawn(app.runtime().executor(),
                   file_sent_copy(app, state, *account, std::move(*auth), std::move(from),
                                  std::move(sent->bytes), sent->message_id),
                   asio::detached);
    co_return std::move(sent->message_id);
}

asio::awaitable<Result<std::string>> send_scheduled_item(const shell::AppHandle& app,
                                                         shell::AppState& state,
                                                         mail::ScheduledLetter queued) {
    // A payload that cannot be read back fails before any account lookup or network step.
    auto letter = mail::Outgoing::deserialize(queued.payload);
    if (!letter) co_return std::move(letter).error();
    auto account = co_await accounts::find_account(app, state, queued.account_id);
    if (!account) co_return std::move(account).error();
    // Kept aside because the letter is moved into the send, and this is the answer on success.
    std::string to = letter->to;
    auto sent = co_await send_and_file_copy(app, state, *account, std::move(*letter));
    if (!sent) co_return std::move(sent).error();
    co_return to;
}

asio::awaitable<Status> send_and_file_copy(const shell::AppHandle& app, shell::AppState& state,
                                           const mail::AccountSummary& account,
                                           mail::Outgoing letter) {
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, account);
    if (!auth) co_return std::move(auth).error();
    std::optional<std::string> from = letter.from_addr;
    auto sent = co_await transmit(app, account, *auth, std::move(letter));
    if (!sent) co_return std::move(sent).error();
    // Unlike send_message, this waits for the copy before answering, so the caller's task lasts
    // until filing has ended.
    auto box = co_await shared_box_of(app, state, account.id, from);
    (void)co_await mail::append_to_sent(account.email, account.provider, std::move(*auth),
                                        std::move(sent->bytes), std::move(sent->message_id),
                                        std::move(box), sending_services(app).pace);
    co_return Status{};
}

asio::awaitable<Status> send_scheduled_now(const shell::AppHandle& app, shell::AppState& state,
                                           std::int64_t id) {
    // A due time of 0 lies before any current time, so the claim that follows can pick the letter
    // up.
    auto due = co_await shell::run_blocking(
        app.runtime(), [&] { return mail::reschedule_send(state.store(), id, 0); });
    if (!due) co_return due;
    const std::int64_t now = sending_services(app).now();
    // The claim takes whatever is due at `now`, not just this letter, so it may bring others
    // along.
    auto claimed = co_await shell::run_blocking(
        app.runtime(), [&] { return jobs::claim_due_job(state.store(), now); });
    if (!claimed) co_return std::move(claimed).error();
    // Done before the send, so the other letters do not stay claimed while this one waits on the
    // network.
    co_await give_back(app, state, *claimed, id);

    auto mine =
        std::find_if(claimed->begin(), claimed->end(), [id](const auto& l) { return l.id == id; });
    // Not among the claimed letters means there is nothing for this call to send, and it ends as a
    // success.
    if (mine != claimed->end()) {
        auto outcome = co_await send_and_record(app, state, *mine);
        // A status that could not be recorded is reported ahead of the send's own result, even if
        // the letter went out.
        if (!outcome.recorded) co_return std::move(outcome.recorded);
        if (outcome.failure) co_return CoreError::other(std::move(*outcome.failure));
    }
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return Status{};
}

asio::awaitable<std::size_t> send_due_letters(const shell::AppHandle& app, shell::AppState& state,
                                              std::int64_t now) {
    auto claimed = co_await shell::run_blocking(
        app.runtime(), [&] { return mail::claim_scheduled(state.store(), now); });
    // A failed claim counts as zero letters and is logged, so the caller gets no error from it.
    if (!claimed) {
        log::module_logger("vrk_lib::background")
            ->warn("отложенные письма: {}", claimed.error().text());
        co_return 0;
    }
    // Each letter gets its own task, so a slow server holds up neither the other letters nor this
    // call.
    for (auto& letter : *claimed)
        asio::co_spawn(app.runtime().executor(), send_claimed(app, state, std::move(letter)),
                       asio::detached);
    // Moving the letters out leaves the emptied elements in the vector, so the size is still the
    // number claimed.
    co_return claimed->size();
}

asio::awaitable<Status> send_with_timeout(const shell::AppHandle& app,
                                          const mail::AccountSummary& account, mail::ImapAuth auth,
                                          mail::Outgoing letter) {
    using namespace asio::experimental::awaitable_operators;
    // The limit is sixty times `limit_second`: a value of 10 ms would make it 600 ms.
    asio::steady_timer deadline(co_await asio::this_coro::executor,
                                sending_services(app).limit_second * kSendLimit.count());
    // Whichever side finishes first cancels the other. A failed send is an ordinary result, so it
    // also ends the race at once. The timer answers its error as a value, so it does not throw
    // when it is cancelled.
    auto first = co_await (transmit(app, account, std::move(auth), std::move(letter)) ||
                           deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    // Index 0 is the transmission, ended either way; any other index means the deadline came
    // first.
    if (first.index() == 0) {
        auto& sent = std::get<0>(first);
        if (!sent) co_return std::move(sent).error();
        co_return Status{};
    }
    co_return CoreError::imap("почтовый сервер " + account.email +
                              " не ответил за минуту — письмо не отправлено, попробуйте ещё раз");
}

}  // namespace vrk::letters
