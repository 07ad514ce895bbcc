// The refusal retry recognises the service's refusal only by the fixed text
// imap_error_text makes of it, so a refusal worded any other way (and the
// Gmail download limit) ends the call at once instead of keeping the user waiting.
#include "core/mail/imap/connect.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/log/module_log.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/shared_mailbox.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

// These limits count units rather than clock seconds: the permit wait is multiplied by pace.wait,
// while the connect and logout limits go to timed_step along with pace.step.
constexpr std::uint64_t kPermitWaitSeconds = 90;
constexpr std::uint64_t kConnectSeconds = 40;
constexpr std::uint64_t kLogoutSeconds = 10;

bool refused_for_too_many_connections(const CoreError& error) {
    // Both the kind and the whole detail must match; a text that merely contains the refusal does
    // not count.
    return error.kind() == CoreError::Kind::Imap && error.detail() == kTooManyConnectionsText;
}

asio::awaitable<Status> send_logout(ImapSession& session) {
    // The session is held by reference, so it must outlive this coroutine; imap_logout awaits the
    // step before it returns.
    auto reply = co_await session.client().run(imap::Command("LOGOUT"));
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    co_return Status{};
}

}  // namespace

CoreError permits_busy_error(std::size_t permits, std::uint64_t seconds) {
    return CoreError::imap("все " + std::to_string(permits) + " подключений к ящику заняты загрузкой — ждал " +
                           std::to_string(seconds) + " с, timeout");
}

asio::awaitable<void> pause_seconds(std::uint64_t seconds, DeadlineSecond second) {
    // The argument named second is the length of one unit, so a unit half as long halves the wait.
    // The cast gives the count the duration's own number type.
    asio::steady_timer timer(co_await asio::this_coro::executor, second * static_cast<DeadlineSecond::rep>(seconds));
    // With as_tuple the timer's error code comes back as a value, dropped here, so a cancelled
    // timer ends the wait instead of throwing from it.
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<Result<ImapSession>> imap_connect(std::string host, std::uint16_t port, std::string login,
                                                  ImapAuth auth, ImapPace pace) {
    // The limit is looked up before host and login are moved into the opening call below.
    auto limit = connection_semaphore(host, login);
    // The place is taken before any connection is opened, so the waiting happens without a socket.
    auto permit = co_await limit->acquire(pace.wait * static_cast<DeadlineSecond::rep>(kPermitWaitSeconds));
    if (!permit) co_return permits_busy_error(limit->capacity(), kPermitWaitSeconds);
    auto session = co_await timed_step("подключение", kConnectSeconds,
                                       imap_open_session(std::move(host), port, std::move(login), std::move(auth)),
                                       pace.step);
    if (!session) co_return std::move(session).error();  // the permit goes back here
    // From here the place belongs to the session, so it stays taken for as long as the caller
    // keeps that session.
    session->hold(std::move(*permit));
    co_return std::move(*session);
}

asio::awaitable<Result<ImapSession>> connect_limited(std::string host, std::uint16_t port, std::string login,
                                                     ImapAuth auth, ImapPace pace) {
    // Gives at most four attempts: the pauses are 20, 40 and 60, and at the fourth attempt pause
    // is 80, so its result is returned whatever it is.
    for (std::uint64_t pause = 20;; pause += 20) {
        // The arguments are copied, not moved, because a later round may need them again. A
        // refused attempt has already given its place back, so other work can use it during the
        // pause.
        auto session = co_await imap_connect(host, port, login, auth, pace);
        // The session is tested first because error() has a meaning only after a failure.
        if (session || pause > 60 || !refused_for_too_many_connections(session.error())) co_return std::move(session);
        log::module_logger("imap")->info("{}: {} — подключений слишком много, жду {} с", login, host, pause);
        co_await pause_seconds(pause, pace.wait);
    }
}

Result<FolderRoute> route_folder(std::string_view folder_key, std::string_view address, MailProvider provider) {
    auto servers = sync::account_servers_or_error(provider, address);
    if (!servers) return std::move(servers).error();
    // Starts as the route of an ordinary folder: the owner's address is the login and the key
    // itself is the folder name. Only a shared key changes it below.
    FolderRoute route{servers->imap_host, servers->imap_port, std::string(address), std::string(folder_key), {}};
    const auto shared = sync::parse_shared_folder(folder_key);
    if (!shared) return route;
    const auto [box, path] = *shared;
    auto login = sync::shared_box_login(provider, address, box);
    if (!login) return std::move(login).error();
    route.login = std::move(*login);
    // The key's prefix and box are not part of a name the server knows, so only the path is kept.
    route.folder = std::string(path);
    if (provider != MailProvider::Yandex) route.shared_root = sync::shared_box_root(path);
    return route;
}

asio::awaitable<Result<FolderSession>> connect_for_folder(std::string folder_key, std::string address, ImapAuth auth,
                                                          MailProvider provider, ImapPace pace) {
    auto route = route_folder(folder_key, address, provider);
    // A key or address that gives no route ends here, before any place is waited for.
    if (!route) co_return std::move(route).error();
    auto session = co_await connect_limited(route->host, route->port, route->login, std::move(auth), pace);
    if (!session) co_return std::move(session).error();
    co_return FolderSession{std::move(*session), std::move(route->folder), std::move(route->shared_root)};
}

asio::awaitable<Status> verify_mailbox_login(std::string address, ImapAuth auth, MailProvider provider,
                                             ImapPace pace) {
    auto servers = sync::account_servers_or_error(provider, address);
    if (!servers) co_return std::move(servers).error();
    // Calls imap_connect itself rather than connect_limited to keep the waits short: 10, then 20,
    // and the third attempt runs with pause at 30, so its result is final.
    for (std::uint64_t pause = 10;; pause += 10) {
        auto session = co_await imap_connect(servers->imap_host, servers->imap_port, address, auth, pace);
        if (session) {
            // The sign-in has already succeeded, so a failed LOGOUT does not change the answer.
            co_await imap_logout(*session, pace);
            co_return Status{};
        }
        if (pause > 20 || !refused_for_too_many_connections(session.error())) co_return std::move(session).error();
        log::module_logger("imap")->info("{}: при проверке пароля — подключений слишком много, жду {} с", address,
                                         pause);
        co_await pause_seconds(pause, pace.wait);
    }
}

asio::awaitable<void> imap_logout(ImapSession& session, ImapPace pace) {
    auto ignored = co_await timed_step("выход", kLogoutSeconds, send_logout(session), pace.step);
    (void)ignored;
}

}  // namespace vrk::mail
