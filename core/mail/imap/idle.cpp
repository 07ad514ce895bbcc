// The round runs as two halves joined by "whichever ends first": the reader,
// which follows the server until IDLE's completion, and the guard, which
// sends DONE at renewal time and then bounds the wait for the completion. The
// reader also sends DONE itself as soon as news comes; whoever sends it
// first, the other does not.
#include "core/mail/imap/idle.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <string>
#include <utility>

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using imap::Condition;
using imap::ResponseKind;

constexpr std::uint64_t kDoneSeconds = 60;
constexpr std::uint64_t kNoopSeconds = 60;

// Data a server sends of the folder; status lines ("* OK Still here") are no news.
bool is_news(const imap::Response& response) {
    return response.kind == ResponseKind::Untagged && response.condition == Condition::None;
}

// Tags of their own, apart from the client's "a<n>", since IDLE is written
// line by line rather than run as one command.
std::string next_idle_tag() {
    static std::atomic<unsigned long> counter{0};
    return "i" + std::to_string(++counter);
}

struct Round {
    std::string tag;
    bool done_sent = false;
    bool changed = false;
};

asio::awaitable<imap::Outcome<void>> send_done(imap::Client& client, Round& round) {
    if (round.done_sent) co_return imap::Outcome<void>{};
    round.done_sent = true;
    imap::ContinuationLine done{"DONE", "DONE"};  // named: GCC 12 mishandles braced temporaries under co_await
    co_return co_await client.write_line(std::move(done));
}

asio::awaitable<Result<IdleEnd>> read_round(imap::Client& client, Round& round, asio::steady_timer& renewal) {
    for (;;) {
        auto response = co_await client.read_response();
        if (!response) co_return imap_error_text(std::move(response).failure());
        if (response->kind == ResponseKind::Tagged) {
            if (response->tag != round.tag) continue;  // a late completion of an earlier command
            switch (response->condition) {
                case Condition::Ok: co_return round.changed ? IdleEnd::Changed : IdleEnd::Renewed;
                case Condition::No: co_return imap_error_text(imap::Failure::no(response->written_text));
                default: co_return imap_error_text(imap::Failure::bad(response->written_text));
            }
        }
        // The continuation only says that the server idles now; status lines carry no news.
        if (!is_news(*response)) continue;
        if (round.changed) continue;
        round.changed = true;
        if (auto sent = co_await send_done(client, round); !sent) co_return imap_error_text(std::move(sent).failure());
        // Wakes the guard, whether it waits already or not yet: from now on it
        // only bounds the wait for the completion.
        renewal.expires_at(asio::steady_timer::clock_type::now());
    }
}

asio::awaitable<Result<IdleEnd>> guard_round(imap::Client& client, Round& round, asio::steady_timer& renewal,
                                             DeadlineSecond step) {
    co_await renewal.async_wait(asio::as_tuple(asio::use_awaitable));
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
        co_return IdleEnd::Renewed;  // the reader has ended the round; this value is not looked at
    if (auto sent = co_await send_done(client, round); !sent) co_return imap_error_text(std::move(sent).failure());
    asio::steady_timer limit(co_await asio::this_coro::executor, step * static_cast<DeadlineSecond::rep>(kDoneSeconds));
    co_await limit.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return step_timeout_error("IDLE", kDoneSeconds);
}

asio::awaitable<Result<IdleEnd>> ask_news(imap::Client& client) {
    auto reply = co_await client.run(imap::Command("NOOP"));
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    for (const auto& response : reply->untagged)
        if (is_news(response)) co_return IdleEnd::Changed;
    co_return IdleEnd::Renewed;
}

}  // namespace

asio::awaitable<Result<IdleEnd>> idle_round(ImapSession& session, std::uint64_t renew_seconds, ImapPace pace) {
    using namespace asio::experimental::awaitable_operators;
    imap::Client& client = session.client();
    Round round{next_idle_tag()};
    imap::ContinuationLine idle{round.tag + " IDLE", round.tag + " IDLE"};
    if (auto sent = co_await client.write_line(std::move(idle)); !sent)
        co_return imap_error_text(std::move(sent).failure());

    asio::steady_timer renewal(co_await asio::this_coro::executor,
                               pace.wait * static_cast<DeadlineSecond::rep>(renew_seconds));
    auto first = co_await (read_round(client, round, renewal) || guard_round(client, round, renewal, pace.step));
    // A guard that ends first has timed out or failed to write; the reader it
    // cut off has closed the connection.
    if (first.index() == 0) co_return std::move(std::get<0>(first));
    co_return std::move(std::get<1>(first));
}

asio::awaitable<Result<IdleEnd>> noop_round(ImapSession& session, ImapPace pace) {
    co_return co_await timed_step("NOOP", kNoopSeconds, ask_news(session.client()), pace.step);
}

}  // namespace vrk::mail
