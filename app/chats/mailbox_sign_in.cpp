/*
 * Turns one MailboxSignIn into a chat::Finished through a chain of three coroutines, of which only
 * the last needs a letter. The first two answer with an optional: an empty one means "try the next
 * route", and its reason goes no further than the log. The last answers with a Result, so its
 * error is the one the caller sees. They share nothing but the MailboxSignIn, borrowed by
 * reference, which the caller must keep alive until the awaited call ends. Keeping the
 * organisation session is a separate step that takes the finished answer.
 */
#include "app/chats/mailbox_sign_in.hpp"

#include <chrono>
#include <set>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/login_code_wait.hpp"
#include "app/org/org_post.hpp"
#include "app/org/org_session_save.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "app/shell/store_jobs.hpp"
#include "chat/auth/service_calls.hpp"
#include "core/log/module_log.hpp"

namespace vrk::chats {
namespace {

namespace asio = boost::asio;

// A refused code may be one of an older letter; two more letters are awaited.
constexpr std::size_t kCodesTried = 2;

auto chats_log() { return log::module_logger("chats"); }

asio::awaitable<std::optional<chat::Finished>> by_org_session(const MailboxSignIn& s) {
    // This route fills in the chat token only, so a sign-in without chats has nothing to gain from
    // it.
    if (!s.with_chats || !s.org) co_return std::nullopt;
    auto connection = shell::org_connection_of(*s.org);
    // Both addresses are normalised because `base` is held as chosen and may differ in spelling
    // alone. A session of another service must not vouch for the mailbox here.
    if (!connection || chat::normalize_service_url(s.org->service) != chat::normalize_service_url(s.base))
        co_return std::nullopt;
    // The request blocks its thread, hence the job. It may borrow `connection` because this
    // coroutine's frame holds it while the job is awaited.
    auto answer = co_await shell::run_blocking(s.app.runtime(), [&connection] {
        return org::org_post(*connection, "chat-jwt", json::Value::object());
    });
    if (!answer) {
        chats_log()->info("чаты {}: вход по подключению к организации не прошёл ({}) — запрошу код", s.address,
                          answer.error().text());
        co_return std::nullopt;
    }
    const json::Value& body = *answer;
    // An answer without a string "jwt" counts as no answer and falls through to the next route
    // without a log line.
    if (!body.is_object() || !body.contains("jwt") || !body["jwt"].is_string()) co_return std::nullopt;
    chat::Finished finished;
    finished.jwt = body["jwt"].get<std::string>();
    co_return finished;
}

asio::awaitable<std::optional<chat::Finished>> by_mailbox_proof(const MailboxSignIn& s) {
    if (s.account.provider == mail::MailProvider::Demo) co_return std::nullopt;
    auto credentials = co_await chat_connect_services(s.app).credentials(s.app, s.account);
    if (!credentials) {
        chats_log()->info("чаты {}: нет входа в ящик для проверки без письма ({})", s.address,
                          credentials.error().text());
        co_return std::nullopt;
    }
    s.progress.report("Проверяю ящик на сервере «Ворны»…");
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> password;
    std::optional<std::string> token;
    // Exactly one of the two is filled, and the other stays empty: an app password goes as it is,
    // and of OAuth tokens only the access token is sent.
    if (const auto* app_password = std::get_if<secrets::AppPassword>(&*credentials))
        password = app_password->password;
    else
        token = std::get<secrets::Tokens>(*credentials).access_token;
    auto proved = co_await chat::prove_mailbox(s.endpoint, s.address, std::move(password), std::move(token));
    if (!proved) {
        chats_log()->info("чаты {}: без письма не вышло ({}) — запрошу код", s.address, proved.error().text());
        co_return std::nullopt;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    chats_log()->info("чаты {}: ящик подтверждён без письма за {} с", s.address, seconds);
    co_return std::move(*proved);
}

asio::awaitable<Result<chat::Finished>> by_login_code(const MailboxSignIn& s) {
    s.progress.report("Запрашиваю код подтверждения…");
    // Noted before the code is requested, so the letter that the request causes cannot predate it.
    // The division drops the milliseconds: 5999 ms becomes second 5, which errs on the early side.
    const std::int64_t since = chat_connect_services(s.app).now_ms() / 1000;
    auto started = co_await chat::start_code_login(s.endpoint, s.address);
    if (!started) co_return std::move(started).error();
    std::set<std::string> tried;
    for (;;) {
        std::string code;
        // A code handed over in the answer itself is used for the first try only. Once refused it
        // is in `tried`, and the later rounds turn to the letters.
        if (started->dev_code && tried.empty()) {
            code = *started->dev_code;
        } else {
            s.progress.report(tried.empty() ? "Жду письмо с кодом в этом ящике…"
                                            : "Это был прежний код — ищу письмо с новым…");
            // The wait gets its own copy of the refused codes; the set here goes on growing
            // between rounds.
            LoginCodeWait wait{s.account, s.address, started->from, since, tried};
            auto waited = co_await wait_login_code(s.app, std::move(wait));
            if (!waited) co_return std::move(waited).error();
            code = std::move(*waited);
        }
        // Every round answers the same request; no new code is asked for after a refusal.
        auto finished = co_await chat::finish_code_login(s.endpoint, started->request_id, code);
        if (finished) co_return std::move(*finished);
        // Only an error text containing this phrase leads to another round, so the wording is part
        // of the logic. Refusals with 0 and 1 codes in `tried` continue; the third finds 2 there
        // and ends the sign-in, so at most three codes are submitted.
        if (finished.error().text().find("код не подходит") == std::string::npos || tried.size() >= kCodesTried)
            co_return std::move(finished).error();
        chats_log()->info("чаты {}: код из письма не подошёл — ищу другое письмо", s.address);
        tried.insert(std::move(code));
    }
}

}  // namespace

asio::awaitable<Result<chat::Finished>> sign_in_mailbox(const MailboxSignIn& s) {
    if (auto answer = co_await by_org_session(s)) co_return std::move(*answer);
    if (auto answer = co_await by_mailbox_proof(s)) co_return std::move(*answer);
    co_return co_await by_login_code(s);
}

asio::awaitable<void> keep_org_session(const MailboxSignIn& s, const chat::Finished& answer) {
    if (!answer.org_token) co_return;
    const chat::Info& info = s.info;
    // Only the token comes from the answer; the organisation's details are those the attempt
    // already had in `info`. The service is stored as chosen, which by_org_session allows for by
    // normalising both sides.
    secrets::OrgSession session{.account_id = s.account.id,
                                .email = s.address,
                                .service = s.base,
                                .token = *answer.org_token,
                                .org = info.org,
                                .access = info.access,
                                .space_id = info.space_id,
                                .mode = info.mode,
                                .own_models = info.own_models,
                                .external_boxes = info.external_boxes,
                                .domains = info.internal_domains,
                                .members = info.internal_members,
                                .personal_on_org = info.personal_on_org,
                                .support = info.support,
                                .admin = info.admin,
                                .at = chat_connect_services(s.app).now_ms() / 1000};
    auto saved = co_await org::save_org_session(s.app, std::move(session));
    if (!saved) chats_log()->warn("организация {}: не сохранилось подключение: {}", s.address, saved.error().text());
}

}  // namespace vrk::chats
