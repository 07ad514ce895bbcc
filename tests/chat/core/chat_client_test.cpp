// The handle's own rules: room lookup and its errors, membership, the
// internal domains shared by every copy, a handle without a session, member
// names; building the Matrix client and publishing the owner's name.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/chat/core/chat_bed.hpp"

namespace vrk::chat::test {
namespace {

// Drives ChatClient against the loopback homeserver and checks both its answers and, for the
// profile name, which requests reached the server. Rooms change on the server first and become
// known to the client only through a sync, so sync or learn_rooms has to come before a question
// about them. The build test does without a ChatBed, since it needs a bad address and a blocked
// folder of its own.
TEST(ChatClientTest, RoomLookupAnswersKnownRoomsAndNamesWhatIsWrong) {
    ChatBed bed;
    const auto room = bed.joined_room();
    struct Case {
        std::string id;
        std::optional<CoreError::Kind> kind;
        std::string text;
    };
    // An id without the leading "!" is a Chat error, whether empty or an alias, while a
    // well-formed id the client does not know is NotFound. The explicit length 15 keeps the zero
    // byte inside the string: four characters up to "b" and eleven for ":vorna.test". Without it
    // the text would end after "!a".
    const std::vector<Case> cases = {
        {room, std::nullopt, ""},
        {"", CoreError::Kind::Chat, "чаты: leading sigil is incorrect or missing"},
        {"#alias:vorna.test", CoreError::Kind::Chat, "чаты: leading sigil is incorrect or missing"},
        {std::string("!a\0b:vorna.test", 15), CoreError::Kind::Chat, "чаты: identifier contains invalid characters"},
        {"!unknown:vorna.test", CoreError::Kind::NotFound, "не найдено: чат"},
    };
    for (const auto& c : cases) {
        auto found = bed.client->room_by_id(c.id);
        // Success and an expected error kind exclude each other. Stopping here on a mismatch is
        // what makes reading value() or *c.kind below valid.
        ASSERT_EQ(found.ok(), !c.kind) << c.id;
        if (found.ok()) {
            EXPECT_EQ(found.value()->room_id, room);
            continue;
        }
        EXPECT_EQ(found.error().kind(), *c.kind) << c.id;
        EXPECT_EQ(found.error().text(), c.text) << c.id;
    }
}

TEST(ChatClientTest, MembershipIsJoinedOrInvited) {
    ChatBed bed;
    const auto joined = bed.joined_room();
    const auto left = bed.joined_room();
    bed.server.leave(left, bed.anna);
    const auto invited = bed.server.create_room(bed.ivan, Json{{"name", "Снаружи"}});
    bed.server.invite(invited, bed.ivan, bed.anna);
    // The leave and the invitation reach the Matrix client but are not handled, so no room row is
    // refreshed and the answers below have to come from what that client knows.
    bed.learn_rooms();
    EXPECT_TRUE(chat_room_is_member(*bed.client, joined));
    EXPECT_TRUE(chat_room_is_member(*bed.client, invited));
    EXPECT_FALSE(chat_room_is_member(*bed.client, left));
    EXPECT_FALSE(chat_room_is_member(*bed.client, ""));
    EXPECT_FALSE(chat_room_is_member(*bed.client, "!unknown:vorna.test"));
}

TEST(ChatClientTest, CopiesShareTheInternalDomains) {
    ChatBed bed;
    // The copy is made before the domains change, so its later answers show that it shares the
    // list and did not keep one of its own.
    const ChatClient copy = *bed.client;
    // Spaces and angle brackets around the address are dropped and letter case is ignored.
    EXPECT_TRUE(copy.is_internal_address(" <Boris@FIRMA.ru> "));
    EXPECT_FALSE(copy.is_internal_address("ivan@outside.org"));
    bed.client->set_internal_domains({"outside.org"});
    EXPECT_EQ(copy.internal_domains(), std::vector<std::string>{"outside.org"});
    EXPECT_TRUE(copy.is_internal_address("ivan@outside.org"));
    // Setting the list replaces it, and an empty list makes no address internal, the former
    // firma.ru included.
    bed.client->set_internal_domains({});
    EXPECT_FALSE(copy.is_internal_address("ivan@outside.org"));
    EXPECT_FALSE(copy.is_internal_address("boris@firma.ru"));
}

TEST(ChatClientTest, AHandleWithoutASessionHasNoUserAndClearsTheCachesOwnId) {
    ChatBed bed;
    EXPECT_EQ(bed.client->own_user_id(), bed.anna);
    EXPECT_EQ(bed.cache->me(), bed.anna);
    vrk::test::TempDir other;
    auto unsigned_in = ChatClient::build(other / "matrix", bed.server.url(), std::nullopt);
    ASSERT_TRUE(unsigned_in.ok());
    // This handle's Matrix client has its own folder and no login, but it shares the bed's cache.
    // Constructing it therefore overwrites Anna's id in that cache with an empty one.
    ChatClient without(ServiceEndpoint("http://127.0.0.1:9"), unsigned_in.value(), bed.cache, {}, {});
    EXPECT_EQ(without.own_user_id(), "");
    EXPECT_EQ(bed.cache->me(), "");
    without.notify(ChatNotice{ChatNotice::RoomsChanged{}});  // no listener: nobody to tell
}

TEST(ChatClientTest, MemberNamesFallBackToTheLocalPartThenTheShortName) {
    ChatBed bed;
    const auto nameless = bed.server.add_user("petr=outside.org");
    const auto room = bed.joined_room();
    bed.server.invite(room, bed.boris, nameless);
    bed.server.join(room, nameless);
    bed.sync();
    EXPECT_EQ(bed.client->member_display_name(room, bed.boris), "Борис");
    // A member without a display name shows the raw local part, "=" included. Someone who is not a
    // member gets the short name instead, where "ivan=outside.org" reads as an address and
    // "@bot:vorna.test", having no "=", becomes "bot".
    EXPECT_EQ(bed.client->member_display_name(room, nameless), "petr=outside.org");
    EXPECT_EQ(bed.client->member_display_name(room, bed.ivan), "ivan@outside.org") << "not a member";
    EXPECT_EQ(bed.client->member_display_name("!unknown:vorna.test", "@bot:vorna.test"), "bot");
}

TEST(ChatClientTest, BuildingMakesTheFolderAndNamesWhatFailed) {
    vrk::test::TempDir dir;
    auto bad_url = ChatClient::build(dir / "a" / "b", "not a url", std::nullopt);
    ASSERT_FALSE(bad_url.ok());
    EXPECT_EQ(bad_url.error().kind(), CoreError::Kind::Chat);
    EXPECT_TRUE(bad_url.error().text().starts_with("чаты: не удалось подготовить клиент чатов: "))
        << bad_url.error().text();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b")) << "made before the client";

    // A plain file stands where the parent folder should be, so the folder cannot be made. The
    // address is well formed this time, which leaves the folder as the cause of the Io error.
    std::ofstream(dir / "file") << "x";
    auto blocked = ChatClient::build(dir / "file" / "matrix", "http://127.0.0.1:9", std::nullopt);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().kind(), CoreError::Kind::Io);
    EXPECT_TRUE(blocked.error().text().starts_with("ввод-вывод: ")) << blocked.error().text();
}

TEST(ChatClientTest, TheOwnNameIsPublishedTrimmedAndOnlyWhenItDiffers) {
    struct Case {
        std::string name;
        std::string held;  // on the server before
        std::size_t reads;
        std::string published;  // empty: not set
    };
    // A blank name and one that is an address end the work before any request, hence 0 reads. The
    // others read the held name once and write only on a difference, and that comparison minds
    // case: "анна" replaces "Анна".
    const std::vector<Case> cases = {
        {"   ", "Анна", 0, ""},
        {"anna@firma.ru", "Анна", 0, ""},
        {"  Анна Петрова ", "Анна", 1, "Анна Петрова"},
        {"Анна", "Анна", 1, ""},
        {"анна", "Анна", 1, "анна"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh server, because request counts add up and a published name
        // stays.
        ChatBed bed;
        bed.run(ChatClient::set_own_profile(bed.matrix, c.name));
        EXPECT_EQ(bed.requests_with("GET", "/displayname"), c.reads);
        EXPECT_EQ(bed.requests_with("PUT", "/displayname"), c.published.empty() ? 0u : 1u);
        EXPECT_EQ(bed.server.display_name(bed.anna), c.published.empty() ? c.held : c.published);
    }
    ChatBed bed;
    // The failure is used up by the read, so the write that follows goes through.
    bed.server.fail_next("/displayname", 500, Json{{"errcode", "M_UNKNOWN"}, {"error", "сбой"}});
    bed.run(ChatClient::set_own_profile(bed.matrix, "Анна Петрова"));
    EXPECT_EQ(bed.server.display_name(bed.anna), "Анна Петрова") << "a failed read still sets the name";
}

}  // namespace
}  // namespace vrk::chat::test
