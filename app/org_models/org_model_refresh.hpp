// The refresh of a mailbox's organisation model: asks the organisation server's
// "llm/info" what it offers the mailbox and turns the answer into the registry
// entry (or its removal), the status the model summary shows, the
// organisation's Telegram proxy and "models-changed". The background task that
// repeats it until the server answers is here too; when to start it is the
// organisation session code's.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

#include "app/org_models/org_service.hpp"
#include "core/error/result.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::events {
class EventSink;
}
namespace vrk::shell {
class AppState;
class AppHandle;
}  // namespace vrk::shell

namespace vrk::org_models {

struct OrgRefreshServices {
    shell::AppState* state = nullptr;
    events::EventSink* events = nullptr;
    // Forgets the mailbox's organisation session (the server revoked it).
    std::function<boost::asio::awaitable<void>(std::string account_id)> forget_session;
    // The organisation's Telegram proxy step, with the address and the space.
    std::function<boost::asio::awaitable<void>(std::string proxy, std::string space)> apply_tg_proxy;
    // The refresh task's pauses.
    std::shared_ptr<time::WaitClock> clock = time::steady_clock();
};

// Success for every answer of the server, refusals included ("old_server",
// "revoked", "not_staff"); a failure, with the request's error, only when no
// answer came or the server failed otherwise.
boost::asio::awaitable<Status> refresh_org_models(OrgRefreshServices services, std::string account_id,
                                                  OrgServerLink link);

// Attempts and the pause after a failed one: the organisation server may
// still be out of reach at start-up, but not for ever.
inline constexpr int kRefreshAttempts = 30;
inline constexpr std::chrono::seconds kRefreshPause{120};

// Runs the refresh until it succeeds or has failed 30 times, 120 seconds
// apart. Starting it again for the same mailbox (a session saved anew)
// replaces the running one, which makes no further attempt.
void start_org_model_task(boost::asio::any_io_executor executor, OrgRefreshServices services,
                          std::string account_id, OrgServerLink link);

// The services of the running application: its state, events, the Telegram
// state with the vault, and the forgetting of a session.
OrgRefreshServices org_refresh_services(shell::AppHandle app);

// Starts the model task for a mailbox whose organisation session has a service
// address and a token; does nothing otherwise.
void start_org_tasks(shell::AppHandle app, const std::string& account_id);

// Asks the organisation server once more for every mailbox, in the store's
// account order, whose organisation session has a service address and a
// token, one mailbox after the other; the outcomes are left in the registry.
// A store failure counts as no mailboxes.
boost::asio::awaitable<void> refresh_org_models_of_mailboxes(shell::AppHandle app);

}  // namespace vrk::org_models
