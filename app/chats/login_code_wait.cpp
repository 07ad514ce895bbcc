/*
 * Polls for a login code from several sources in one loop that pauses a second per round: a typed
 * code, a search of the mailbox and a scan of the stored letters. What the user types or cancels
 * reaches the loop through ChatState, keyed by mailbox id. The status is switched to awaiting
 * before the loop and back after it. Finding a code, failing, being cancelled and running out of
 * time all set `outcome` and pass through the same clean-up.
 */
#include "app/chats/login_code_wait.hpp"

#include <chrono>
#include <optional>

#include "app/accounts/fresh_credentials.hpp"
#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/chat/chat_login_code.hpp"
#include "core/chat/stored_code_letters.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/login_code.hpp"

namespace vrk::chats {
namespace {

// The service's code lives ten minutes; the wait gives up a minute before.
constexpr std::int64_t kGiveUpAfter = 540;
// The mailbox is searched for three minutes: often at first, when the letter
// is most likely to arrive, then less; the stored letters are looked at till
// the end, as the mail synchronisation may still bring it.
constexpr std::int64_t kSearchWindow = 180;
// Elapsed seconds, measured from the start of the wait: the first search comes at 2, the next ones
// 3 apart until 30 and then 8 apart.
constexpr std::int64_t kFastSearchesUntil = 30;
constexpr std::int64_t kFastSearchGap = 3;
constexpr std::int64_t kSlowSearchGap = 8;
constexpr std::int64_t kFirstSearchAt = 2;
// Junk is searched too once a letter has had a few seconds to reach the inbox.
constexpr std::int64_t kJunkFrom = 6;
// Counted in rounds, not seconds: a round lasts its one-second pause plus any search made in it,
// so scans are at least four seconds apart.
constexpr unsigned kStoreScanEvery = 4;
constexpr int kCodeDigits = 6;

constexpr const char* kTypeTheCode =
    "Письмо с кодом не нашлось ни во «Входящих», ни в «Спаме». Если оно пришло — введите код (действует 10 минут)";

}  // namespace

// Keeps the digits and drops everything else, so "123 456" and "123-456" both give "123456". Five
// or seven digits are refused.
Result<std::string> typed_login_code(std::string_view typed) {
    std::string digits;
    for (char c : typed)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() != kCodeDigits) return CoreError::chat("код — 6 цифр из письма");
    return digits;
}

// A code or cancellation left from an earlier attempt is taken and dropped before the loop, and
// again after it, so that it cannot settle a wait it was not meant for.
boost::asio::awaitable<Result<std::string>> wait_login_code(shell::AppHandle app, LoginCodeWait wait) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return CoreError::chat(kSignInCancelled);
    const auto& services = chat_connect_services(app);
    const std::string& id = wait.account.id;
    const auto status = [&](const std::function<void(ChatBoxStatus&)>& change) {
        set_chat_status(app, *cs, id, [&](ChatBoxStatus& s) {
            if (!wait.address.empty()) s.email = wait.address;
            change(s);
        });
    };

    (void)cs->take_submitted_code(id);
    (void)cs->take_cancelled_sign_in(id);
    status([&](ChatBoxStatus& s) {
        s.awaiting_code = true;
        s.code_from = wait.from;
        s.code_manual = false;
    });

    // The length of the wait is measured on this clock, while `wait.since` is Unix time and serves
    // to tell new letters from old ones.
    const auto started = services.monotonic();
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(services.monotonic() - started).count();
    };
    bool notice_sent = false;
    unsigned tick = 0;
    std::int64_t next_search = kFirstSearchAt;
    std::optional<mail::ImapSession> kept;
    std::optional<Result<std::string>> outcome;

    while (!outcome) {
        // The checks have an order: the time limit first, then a typed code, then a cancellation.
        // A code and a cancellation that arrive in the same round therefore end with the code.
        if (elapsed() >= kGiveUpAfter) {
            outcome = CoreError::chat("код из письма не получен — нажмите «Подключить», придёт новое письмо");
            break;
        }
        if (auto typed = cs->take_submitted_code(id)) {
            outcome = std::move(*typed);
            break;
        }
        if (cs->take_cancelled_sign_in(id)) {
            outcome = CoreError::chat(kSignInCancelled);
            break;
        }
        const std::int64_t now = elapsed();
        if (now < kSearchWindow && now >= next_search) {
            // The gap runs from the start of this search. One started at 29 seconds allows the
            // next at 32, and that one, being past 30, allows the next at 40.
            next_search = now + (now < kFastSearchesUntil ? kFastSearchGap : kSlowSearchGap);
            // Credentials are asked for at each search. A failure here costs only this search; the
            // loop goes on and tries again after the gap.
            auto auth = co_await services.credentials(app, wait.account);
            if (auth) {
                // Codes in `wait.tried` are not accepted, so a letter whose code was already used
                // is not picked again.
                mail::CodeLetterSearch search{.account_id = id,
                                              .provider = wait.account.provider,
                                              .address = wait.address,
                                              .auth = accounts::imap_auth_of(std::move(*auth)),
                                              .sender = wait.from,
                                              .accept = [tried = wait.tried](std::string_view subject) {
                                                  return chat::is_unused_login_code(tried, subject);
                                              },
                                              .since = wait.since,
                                              .also_junk = now >= kJunkFrom};
                // `kept` outlives the round, so that an open session can serve the next search. A
                // failed search, or a subject without a code, leaves the wait going.
                auto subject = co_await mail::find_code_letter(std::move(search), kept);
                if (auto code = subject ? chat::extract_chat_login_code(*subject) : std::nullopt) {
                    log::module_logger("chats")->info("чаты {}: письмо с кодом найдено за {} с", wait.address,
                                                      elapsed());
                    outcome = std::move(*code);
                    break;
                }
            }
        }
        // Runs once, when the mailbox search is over. Typed codes and stored letters are still
        // looked at until the time limit.
        if (now >= kSearchWindow && !notice_sent) {
            notice_sent = true;
            status([](ChatBoxStatus& s) {
                s.note = kTypeTheCode;
                s.code_manual = true;
            });
        }
        co_await services.pause(std::chrono::seconds(1));
        if (++tick % kStoreScanEvery != 0) continue;
        auto stored = co_await shell::with_store(app.runtime(), *state, [&wait](store::Store& store) {
            return chat::find_login_code_in_store(store, wait.account.id, wait.since, wait.tried);
        });
        // An error ends the wait, a found code ends it too, and an empty result leaves `outcome`
        // unset, so the loop goes round again.
        if (!stored) outcome = std::move(stored).error();
        else if (*stored) outcome = std::move(**stored);
    }

    // Done after the loop, not at each exit, so that a cancelled or timed-out wait closes its
    // session too.
    if (kept) co_await mail::imap_logout(*kept);
    (void)cs->take_submitted_code(id);
    (void)cs->take_cancelled_sign_in(id);
    status([](ChatBoxStatus& s) {
        s.awaiting_code = false;
        s.code_manual = false;
    });
    co_return std::move(*outcome);
}

}  // namespace vrk::chats
