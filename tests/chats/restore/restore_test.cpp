// Chats coming back after a restart: a mailbox signed in earlier is restored
// from its saved session without a new sign-in and syncs again, and a
// mailbox switched off stays off.
#include <gtest/gtest.h>

#include "app/chats/session_restore.hpp"
#include "tests/chats/connect/connect_bed.hpp"

namespace vrk::test {
namespace {

class Restore : public ConnectBed {
protected:
    // Signs the mailbox in through the first application, then lets its
    // connection go as quitting does.
    std::string connect_then_quit(const std::string& id) {
        const std::string user = add_mailbox(id);
        chats->update_chat_list([&](chat::ChatsFile& list) { list.default_service = https.origin(); });
        EXPECT_EQ(call("chat_connect", {{"accountId", id}}), nullptr);
        await_status([&] { return status_of(id).state == "online"; });
        if (auto connection = chats->take_connection(id); connection && connection->sync_task)
            connection->sync_task->abort();
        return user;
    }

    // A second application on the same data folder, store and vault, with the
    // chat state read afresh; its start-up connection runs to its end.
    void restart() {
        again = *chats::ChatState::load(data.path(), 0);
        second.managed().manage(state);
        second.managed().manage(again);
        second.managed().manage(services);
        second.runtime().block_on(chats::connect_chats_at_start(second.app()));
    }

    chats::ChatBoxStatus restarted_status(const std::string& id) {
        for (const auto& s : again->statuses(chats::chat_mailboxes(mail.store())))
            if (s.account_id == id) return s;
        return {};
    }
    void await_restarted(const std::string& id, const std::string& state_wanted) {
        for (std::size_t seen = 1; restarted_status(id).state != state_wanted; ++seen)
            second.shell().wait_for("chat-status", "", seen);
    }

    void TearDown() override {
        ConnectBed::TearDown();
        if (!again) return;
        for (const auto& [id, client] : again->connected_clients())
            if (auto connection = again->take_connection(id); connection && connection->sync_task)
                connection->sync_task->abort();
    }

    std::shared_ptr<chats::ChatState> again;
    TestApp second{commands::application_commands()};
};

TEST_F(Restore, ASavedSessionComesBackWithoutSignInAndSyncsAgain) {
    const std::string anna = connect_then_quit("anna");
    const auto logins = homeserver.requests_to("POST", "/login").size();

    restart();
    await_restarted("anna", "online");
    EXPECT_EQ(homeserver.requests_to("POST", "/login").size(), logins) << "no new sign-in";
    EXPECT_EQ(restarted_status("anna").user_id, anna);

    const std::string boris = homeserver.add_user("boris=corp.ru", "Борис");
    const std::string room = homeserver.create_room(boris);
    homeserver.invite(room, boris, anna, true);
    homeserver.join(room, anna);
    const std::string event = homeserver.post(room, boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "Снова тут"}});
    second.shell().wait_for("chat-message", R"({"accountId":"anna","roomId":")" + room);
    auto cache = again->cache_for("anna");
    ASSERT_TRUE(cache.ok());
    auto message = (*cache)->message(event);
    ASSERT_TRUE(message.ok() && *message);
    EXPECT_EQ((*message)->body, "Снова тут");
}

TEST_F(Restore, AMailboxSwitchedOffStaysOff) {
    add_mailbox("vera");
    chats->update_chat_list([&](chat::ChatsFile& list) {
        list.default_service = https.origin();
        list.skipped["vera"] = {.at = 1, .reason = "", .manual = true};
    });
    chats->save_chat_list();

    restart();
    EXPECT_EQ(restarted_status("vera").state, "off");
    EXPECT_TRUE(homeserver.requests_to("POST", "/login").empty());
    EXPECT_FALSE(again->connected("vera"));
}

}  // namespace
}  // namespace vrk::test
