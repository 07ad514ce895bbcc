// The Telegram proxy an organisation prescribes: the address that came with a
// mailbox's organisation model information is held in the Telegram state and
// kept in the vault, and the Telegram client reconnects when the proxy it
// actually uses changes. Finding the address is the organisation refresh's job.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/runtime.hpp"
#include "app/telegram/tg_state.hpp"
#include "core/events/event_sink.hpp"

namespace vrk::secrets {
class Vault;
}

namespace vrk::telegram {

// The running Telegram client as this step needs it. Until the client exists
// the stand-in below answers: nothing to restart, the state's own status.
class TgClientControl {
public:
    virtual ~TgClientControl() = default;
    // Reconnects a client that is online, offline or connecting through the
    // proxy now in effect; does nothing in any other status.
    virtual boost::asio::awaitable<void> restart() = 0;
    // Sends the front end the current status as "tg-status".
    virtual boost::asio::awaitable<void> announce_status(events::EventSink& events) = 0;
};

// Without a client nothing runs to restart; the status sent carries the
// members the Telegram state holds so far.
class NoTgClient final : public TgClientControl {
public:
    explicit NoTgClient(TgState& tg) : tg_(tg) {}
    boost::asio::awaitable<void> restart() override { co_return; }
    boost::asio::awaitable<void> announce_status(events::EventSink& events) override;

private:
    TgState& tg_;
};

struct OrgProxyServices {
    TgState* tg = nullptr;  // none: Telegram is not set up, and nothing happens
    TgClientControl* client = nullptr;
    secrets::Vault* vault = nullptr;
    shell::Runtime* runtime = nullptr;  // for the vault's blocking write
    events::EventSink* events = nullptr;
};

// Holds `proxy` (trimmed) with `space` as the organisation proxy when it
// changes anything; then saves it ("tg:org_proxy", removed for an empty
// address), restarts the client when the effective address without user
// information changed, and sends "tg-status". Reports nothing to its caller.
boost::asio::awaitable<void> apply_org_tg_proxy(OrgProxyServices services, std::string proxy, std::string space);

}  // namespace vrk::telegram
