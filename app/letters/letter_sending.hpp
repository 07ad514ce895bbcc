// Sending letters: one the user has just written, one of the send-later queue
// at once or when its time has come, and a letter the program writes itself
// under a one-minute limit. The MIME message, SMTP and the Sent copy are the
// transport's (core/mail/smtp/, core/mail/imap/moves.hpp); the queue's states
// are the store's (core/mail/outgoing/send_later.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/mail/smtp/send_outgoing.hpp"

namespace vrk::letters {

// What sending works with; set-up or a test may register its own, and a
// member left as it is takes the real one.
struct SendingServices {
    static constexpr std::string_view kManagedAs = "sending";

    // The SMTP connection's route and its step seconds.
    mail::SendRoute route;
    // The seconds of the Sent copy's deadlines and its pause.
    mail::ImapPace pace;
    // How long one second of send_with_timeout's minute lasts.
    mail::DeadlineSecond limit_second = mail::kRealSecond;
    // Unix seconds. Empty: the system clock.
    std::function<std::int64_t()> utc_now;

    std::int64_t now() const;
};

const SendingServices& sending_services(const shell::AppHandle& app);

// Sends the letter from the account and answers its Message-ID: the sender
// must be the account or one of its shared boxes, the attachments of the
// letter it forwards follow its own, and nothing is sent before every check
// passed. Once the server took it, a copy is filed in Sent (of the shared box
// it was sent from, else of the account) and the account synchronised, both in
// the background: the answer does not wait for them.
boost::asio::awaitable<Result<std::string>> send_message(const shell::AppHandle& app,
                                                         shell::AppState& state,
                                                         std::string account_id,
                                                         mail::Outgoing letter);

// Signs in to the account, sends the letter and files its copy in Sent (of
// the shared box it was sent from, else of the account). The copy is awaited
// but its outcome ignored: the letter has gone out either way.
boost::asio::awaitable<Status> send_and_file_copy(const shell::AppHandle& app,
                                                  shell::AppState& state,
                                                  const mail::AccountSummary& account,
                                                  mail::Outgoing letter);

// Sends one claimed letter of the queue exactly as it was queued and answers
// its "to". The queue's status is the caller's to set.
boost::asio::awaitable<Result<std::string>> send_scheduled_item(const shell::AppHandle& app,
                                                                shell::AppState& state,
                                                                mail::ScheduledLetter letter);

// Makes the letter due now and sends it when this call's claim got it; a
// letter being sent or already sent is left alone, and that is no error. A
// failed send marks it "failed" with the error's text and answers that text.
// Sends "proposals-updated" unless the send failed.
boost::asio::awaitable<Status> send_scheduled_now(const shell::AppHandle& app,
                                                  shell::AppState& state, std::int64_t id);

// The background sender's step: claims the letters due at `now` and sends
// each in a task of its own, which records "sent" or "failed" and tells the
// user with "reminder". Answers how many it claimed.
boost::asio::awaitable<std::size_t> send_due_letters(const shell::AppHandle& app,
                                                     shell::AppState& state, std::int64_t now);

// Sends a letter the program wrote itself, within a minute: a server that
// stops answering drops the connection and fails with "почтовый сервер
// <address> не ответил за минуту — письмо не отправлено, попробуйте ещё раз"
// (IMAP kind). Other failures come back unchanged. No retry.
boost::asio::awaitable<Status> send_with_timeout(const shell::AppHandle& app,
                                                 const mail::AccountSummary& account,
                                                 mail::ImapAuth auth, mail::Outgoing letter);

inline constexpr std::chrono::seconds kSendLimit{60};

}  // namespace vrk::letters
