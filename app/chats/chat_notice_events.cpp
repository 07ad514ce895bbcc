/*
 * Builds the callback that receives a mailbox's chat notices and picks a branch by the notice's
 * type at compile time. A new message first triggers a page refresh, then has to pass the alert
 * check before it becomes a message event and a desktop notification. Session and sync notices go
 * into the mailbox's chat status instead, which needs the ChatState. Typing and call notices work
 * without that state.
 */
#include "app/chats/chat_notice_events.hpp"

#include <type_traits>

#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::chats {
namespace {

namespace names = events::names;

// A message older than the start of the run by more than this is history the
// first sync brings, not news.
constexpr std::int64_t kAlertGraceMs = 60'000;

// Whether a new message should alert the user: news, not the user's own (from
// any of their mailboxes), alerts on, and the room not muted unless it
// mentions the user.
bool alerts(const ChatState& cs, const std::string& account_id, const chat::ChatNotice::NewMessage& m) {
    const chat::ChatsFile list = cs.chat_list();
    // The mute key is the account id, "|" and the room id, so muting a room in one mailbox does
    // not mute it in another.
    const bool muted = list.muted.contains(account_id + "|" + m.room_id);
    // With the run built at 1,000,000 ms, a message stamped 940,000 is history and one stamped
    // 940,001 can alert. A mention gets past a muted room but not past notifications being
    // switched off.
    if (m.ts <= cs.built_at_ms() - kAlertGraceMs || m.mine || !list.notify || (muted && !m.mention)) return false;
    // `mine` is checked above; this loop compares the sender with the user ids of all the user's
    // own mailboxes, so writing from one to another raises no alert.
    for (const auto& own : cs.own_user_ids())
        if (own == m.sender) return false;
    return true;
}

}  // namespace

std::string message_alert_title(const chat::ChatNotice::NewMessage& m) {
    const std::string name = m.sender_name.empty() ? m.sender : m.sender_name;
    constexpr std::string_view kSeparator = " · ";
    // Ann mentioning the user in the room Sales gives "Ann упоминает вас · Sales". Without a
    // mention a direct chat gives just "Ann", even when the room has a name.
    if (m.mention) return name + " упоминает вас" + (m.room_name.empty() ? "" : std::string(kSeparator) + m.room_name);
    if (!m.is_direct && !m.room_name.empty()) return name + std::string(kSeparator) + m.room_name;
    return name;
}

chat::ChatNoticeListener chat_notice_listener(shell::AppHandle app, std::string account_id, std::string address,
                                              std::function<void()> on_session_expired) {
    // Everything is captured by value because the listener outlives the call that made it. The
    // ChatState is looked up anew for each notice and may be null.
    return [app, account_id, address, on_session_expired](chat::ChatNotice notice) {
        auto* cs = app.managed().find<ChatState>();
        auto& sink = app.events();
        const auto updated = [&](const json::Value& room) {
            (void)events::emit_json_event(sink, names::kChatUpdated, {{"accountId", account_id}, {"roomId", room}});
        };
        std::visit(
            [&](auto& n) {
                using N = std::decay_t<decltype(n)>;
                using Notice = chat::ChatNotice;
                if constexpr (std::is_same_v<N, Notice::RoomsChanged>) {
                    // A null roomId tells the page that the change is not tied to one room.
                    updated(nullptr);
                } else if constexpr (std::is_same_v<N, Notice::NewMessage>) {
                    // Sent before the alert check, so the page also refreshes for messages that
                    // are muted, old or the user's own.
                    updated(n.room_id);
                    if (!cs || !alerts(*cs, account_id, n)) return;
                    const std::string title = message_alert_title(n);
                    (void)events::emit_json_event(
                        sink, names::kChatMessage,
                        {{"accountId", account_id}, {"roomId", n.room_id}, {"title", title}, {"text", n.preview}});
                    // notify answers with a value when it failed, and that value is the reason;
                    // the page's event has already gone out by then.
                    if (auto failed = app.shell().notify(title, n.preview))
                        log::module_logger("chats")->warn("уведомление о сообщении не показано: {}", *failed);
                } else if constexpr (std::is_same_v<N, Notice::Typing>) {
                    // Made an array from the start, so a notice with no members sends an empty
                    // list and not null.
                    json::Value names_typing = json::Value::array();
                    for (const auto& member : n.members) names_typing.push_back(member.name);
                    (void)events::emit_json_event(
                        sink, names::kChatTyping,
                        {{"accountId", account_id}, {"roomId", n.room_id}, {"names", std::move(names_typing)}});
                } else if constexpr (std::is_same_v<N, Notice::ReceiptsChanged> ||
                                     std::is_same_v<N, Notice::MessagesChanged>) {
                    updated(n.room_id);
                } else if constexpr (std::is_same_v<N, Notice::SessionExpired>) {
                    if (!cs) return;
                    set_chat_status(app, *cs, account_id, [&](ChatBoxStatus& s) {
                        // An empty address leaves the email already in the status untouched.
                        if (!address.empty()) s.email = address;
                        s.state = "connecting";
                        s.note = "Сессия устарела — вхожу заново…";
                        // Clears an earlier sync error, which would otherwise stand beside the
                        // note about signing in again.
                        s.error.clear();
                    });
                    // Called after the status change, so whatever status the new sign-in reports
                    // comes later and is not overwritten by "connecting".
                    if (on_session_expired) on_session_expired();
                } else if constexpr (std::is_same_v<N, Notice::IncomingCall>) {
                    // A ring a minute old is over, whatever the sync brings late.
                    if (time::unix_ms_now() - n.ts >= kAlertGraceMs) return;
                    const std::string title = n.sender_name.empty() ? n.sender : n.sender_name;
                    (void)events::emit_json_event(sink, names::kChatCall,
                                                  {{"accountId", account_id},
                                                   {"roomId", n.room_id},
                                                   {"title", title},
                                                   {"callId", n.call_id},
                                                   {"video", n.video}});
                    (void)app.shell().notify(n.video ? "Входящий видеозвонок" : "Входящий звонок", title);
                } else if constexpr (std::is_same_v<N, Notice::CallEnded>) {
                    (void)events::emit_json_event(
                        sink, names::kChatCallCancel,
                        {{"accountId", account_id}, {"roomId", n.room_id}, {"callId", n.call_id}});
                } else if constexpr (std::is_same_v<N, Notice::SyncStatus>) {
                    if (!cs) return;
                    set_chat_status(app, *cs, account_id, [&](ChatBoxStatus& s) {
                        if (!address.empty()) s.email = address;
                        s.state = n.ok ? "online" : "offline";
                        // Written on each sync notice, so one without an error text wipes the
                        // previous error.
                        s.error = n.error.value_or("");
                    });
                }
                // A meeting protocol becomes proposals in the proposals' own code.
            },
            notice.notice);
    };
}

}  // namespace vrk::chats
