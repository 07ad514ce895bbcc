// A mailbox's chat notices as the page hears them: which new messages alert
// (and with what title), and the sync's health as the mailbox's status.
#include <gtest/gtest.h>

#include "app/chats/chat_notice_events.hpp"
#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

using Notice = chat::ChatNotice;

// Notices are handed straight to the listener of mailbox "a1", with no server or chat client
// behind it. The listener turns them into shell events, alerts and changes of the chat state, and
// the tests read those back from the fake shell and from statuses(). The state is managed in the
// constructor's body, after the listener member has been built from the application, so the
// listener has to look it up when a notice arrives.
class NoticeEvents : public ::testing::Test {
protected:
    NoticeEvents() {
        chats = *chats::ChatState::load(data.path(), kStarted);
        app.managed().manage(chats);
    }
    void raise(Notice::NewMessage m) { listener(Notice{std::move(m)}); }
    std::vector<std::string> alerts() {
        std::vector<std::string> titles;
        for (const auto& [title, body] : app.shell().notices()) titles.push_back(title);
        return titles;
    }

    // The moment the chat state counts as started; a message dated a minute earlier is treated as
    // history and raises no alert.
    static constexpr std::int64_t kStarted = 1'700'000'000'000;
    TempDir data;
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};
    bool relogin = false;
    // Declared after app and relogin because it uses both. The callback just sets the flag, so a
    // test can see that a new sign-in was asked for without one taking place.
    chat::ChatNoticeListener listener = chats::chat_notice_listener(app.app(), "a1", "a1@corp.ru", [this] { relogin = true; });
};

TEST_F(NoticeEvents, OnlyNewsFromOthersAlertsAndAMutedRoomOnlyForAMention) {
    // A muted room is keyed by account and room together, "a1|!muted:s", so muting it in one
    // mailbox says nothing about another.
    chats->update_chat_list([](chat::ChatsFile& list) { list.muted.insert("a1|!muted:s"); });
    // The second mailbox's user id is known through its status. A message from it arrives with
    // mine unset, so it can be recognised by this id alone.
    chats->update_status("a2", [](auto& s) { s.user_id = "@me=other.ru:s"; });
    const Notice::NewMessage base{.ts = kStarted, .room_id = "!r:s", .room_name = "Отдел", .sender = "@b:s",
                                  .sender_name = "Борис", .preview = "Привет"};
    struct Case { const char* name; Notice::NewMessage message; bool alerts; };
    // Changes a copy, so a case differs from the alerting base message just in the fields it
    // names.
    auto with = [&](auto change) { auto m = base; change(m); return m; };
    const std::vector<Case> cases = {
        {"group room", base, true},
        {"own", with([](auto& m) { m.mine = true; }), false},
        {"from another of the user's mailboxes", with([](auto& m) { m.sender = "@me=other.ru:s"; }), false},
        {"history from before the start", with([](auto& m) { m.ts = kStarted - 60'000; }), false},
        {"muted", with([](auto& m) { m.room_id = "!muted:s"; }), false},
        {"muted but a mention", with([](auto& m) { m.room_id = "!muted:s"; m.mention = true; }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell keeps its events across the cases, so the difference is what counts: one more
        // for an alert, none for a silent message.
        const auto before = app.shell().count("chat-message");
        raise(c.message);
        EXPECT_EQ(app.shell().count("chat-message") - before, c.alerts ? 1u : 0u);
    }
    EXPECT_EQ(app.shell().count("chat-updated"), cases.size()) << "every new message updates its room";
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Борис · Отдел", "Борис упоминает вас · Отдел"}));
}

TEST_F(NoticeEvents, TitlesOfDirectChatsAndMentions) {
    // A direct chat is titled by the sender alone. A mention adds the room name after the dot,
    // unless that name is empty.
    Notice::NewMessage m{.is_direct = true, .room_name = "Борис Петров", .sender_name = "Борис"};
    EXPECT_EQ(chats::message_alert_title(m), "Борис");
    m.mention = true;
    EXPECT_EQ(chats::message_alert_title(m), "Борис упоминает вас · Борис Петров");
    m.room_name.clear();
    EXPECT_EQ(chats::message_alert_title(m), "Борис упоминает вас");
}

TEST_F(NoticeEvents, TheSyncsHealthAndAnExpiredSessionShowInTheStatus) {
    const auto state_of = [&] { return chats->statuses({{"a1", "a1@corp.ru"}}).front(); };
    listener(Notice{Notice::SyncStatus{.ok = false, .error = "сеть недоступна"}});
    EXPECT_EQ(state_of().state, "offline");
    EXPECT_EQ(state_of().error, "сеть недоступна");
    // A good sync must also clear the error left by the failed one, or the page would go on
    // showing it beside "online".
    listener(Notice{Notice::SyncStatus{.ok = true}});
    EXPECT_EQ(state_of().state, "online");
    EXPECT_EQ(state_of().error, "");
    // The listener does not sign in itself: it sets the status and calls the callback it was
    // given. The three notices of this test raise one status event apiece.
    listener(Notice{Notice::SessionExpired{}});
    EXPECT_EQ(state_of().state, "connecting");
    EXPECT_EQ(state_of().note, "Сессия устарела — вхожу заново…");
    EXPECT_TRUE(relogin);
    EXPECT_EQ(app.shell().count("chat-status"), 3u);
}

}  // namespace
}  // namespace vrk::test
