// The text rules of chat identities: the address a user id encodes, a user's
// short label, who counts as internal, the form of a user id, and the words
// that replace the homeserver's refusals.
#include <gtest/gtest.h>

#include "chat/auth/identities.hpp"
#include "chat/auth/refusal_texts.hpp"
#include "chat/auth/room_names.hpp"
#include "chat/auth/user_id_form.hpp"
#include "core/chat/chat_login_code.hpp"
#include "core/mail/address_domains.hpp"

namespace vrk::chat {
namespace {

// Runs tables of inputs through small text functions that need no server, runtime or store. The
// first tests follow one chain: a user id is decoded to an address, and that address is then held
// against the organisation's list to decide who is internal. The later ones cover what is shown,
// read or stored around it, from refusal texts to the code in a letter and room names. In most
// tables an absent result is a case in its own right, since the functions must decline doubtful
// input and not guess.
TEST(ChatIdentities, UserIdsAndTheAddressesTheyEncode) {
    const struct {
        const char* id;
        std::optional<std::string> email;
        const char* short_name;
    } cases[] = {
        {"@ivan=corp.ru:corp.ru", "ivan@corp.ru", "ivan@corp.ru"},
        {"@Ivan.P=Corp.RU:s", "Ivan.P@Corp.RU", "Ivan.P@Corp.RU"},  // case kept
        {"@a=b=c.d:s", "a=b@c.d", "a=b@c.d"},                       // only the last "=" separates
        {"@a=c.d", "a@c.d", "a@c.d"},                               // no server part
        {"@a=localhost:s", std::nullopt, "a=localhost"},
        {"@=c.d:s", std::nullopt, "=c.d"},
        {"@a:s", std::nullopt, "a"},
        {"a=c.d:s", std::nullopt, "a=c.d"},
        {"@bot:s", std::nullopt, "bot"},
        {"@@x", std::nullopt, "x"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_id_to_email(c.id), c.email) << c.id;
        EXPECT_EQ(user_id_short_name(c.id), c.short_name) << c.id;
    }
}

TEST(ChatIdentities, WhoCountsAsInternal) {
    const std::vector<std::string> list = {"c.d", "boss@e.f"};
    const struct {
        const char* address;
        bool internal;
    } addresses[] = {
        {"  <Ivan@C.D>  ", true}, {"boss@e.f", true},       {"BOSS@E.F", true},  {"other@e.f", false},
        {"a@sub.c.d", false},     {"c.d", false},           {"a@c.dd", false},   {"\"x@c.d\"@gmail.com", false},
        {"a@c.d>>", true},        {"", false},
    };
    for (const auto& a : addresses) EXPECT_EQ(mail::address_in_domains(a.address, list), a.internal) << a.address;
    // An empty list makes nobody internal.
    EXPECT_FALSE(mail::address_in_domains("a@c.d", {}));
    EXPECT_FALSE(mail::address_in_domains("a@c.d", {" c.d"}));  // entries are taken as they stand

    EXPECT_TRUE(user_id_is_internal("@admin:s", {}));  // the server's own account
    EXPECT_TRUE(user_id_is_internal("@ivan=c.d:s", list));
    EXPECT_TRUE(user_id_is_internal("@boss=e.f:s", list));
    EXPECT_FALSE(user_id_is_internal("@guest=gmail.com:s", list));
}

TEST(ChatIdentities, TheFormOfAUserId) {
    // The server part may carry a port, and an IPv6 address needs its brackets to keep its colons
    // apart from the port's.
    for (const char* good : {"@ivan=corp.ru:corp.ru", "@a:s", "@a:127.0.0.1:8448", "@a:[::1]:8448", "@A_b-c/d:x.y"})
        EXPECT_TRUE(check_user_id(good).ok()) << good;
    // The first colon ends the local part, so "port" in "@ivan:corp.ru:port" is faulted as part of
    // the server name. The long id has 1 + 250 + 8 = 259 bytes, over the limit of 255.
    const struct {
        std::string id;
        const char* text;
    } bad[] = {
        {"ivan:corp.ru", "чаты: missing leading `@` symbol"},
        {"@ivan", "чаты: missing delimiting colon"},
        {"@:corp.ru", "чаты: localpart is empty"},
        {"@iv an:corp.ru", "чаты: localpart contains invalid characters"},
        {"@ivan:", "чаты: server name is not a valid IP address or domain name"},
        {"@ivan:corp ru", "чаты: server name is not a valid IP address or domain name"},
        {"@ivan:corp.ru:port", "чаты: server name is not a valid IP address or domain name"},
        {"@" + std::string(250, 'a') + ":corp.ru", "чаты: identifier exceeds 255 bytes"},
    };
    for (const auto& b : bad) {
        auto status = check_user_id(b.id);
        ASSERT_FALSE(status.ok()) << b.id;
        EXPECT_EQ(status.error().text(), b.text) << b.id;
    }
}

TEST(ChatIdentities, RefusalsInWordsTheUserCanActOn) {
    const std::string admin = "чаты: звать в этот чат может только его администратор (создатель чата или организатор встречи)";
    // The code is optional because a failure such as a lost connection carries none; its text is
    // then passed on unchanged.
    const struct {
        std::optional<std::string_view> errcode;
        const char* server_text;
        std::string text;
    } invitations[] = {
        {"M_FORBIDDEN", "User is ALREADY in the room", "чаты: он(а) уже в этом чате или уже приглашён(а)"},
        {"M_FORBIDDEN", "You don't have permission to invite users", admin},
        {"M_FORBIDDEN", "Insufficient power level", admin},
        {"M_FORBIDDEN", "You are not allowed to invite", admin},
        {"M_FORBIDDEN", "external users are not welcome",
         "чаты: сервер не разрешил: внешних можно звать только в отдельный внешний чат"},
        {"M_LIMIT_EXCEEDED", "already too many requests", "чаты: already too many requests"},
        {std::nullopt, "connection reset", "чаты: connection reset"},
    };
    // Wording is examined only under M_FORBIDDEN, and without regard to case. The rate-limit row
    // contains "already" too, yet keeps the server's text because its code differs. A forbidden
    // invitation that mentions neither membership nor rights is read as the ban on outsiders.
    for (const auto& i : invitations) {
        const CoreError error = invite_error_text(i.errcode, i.server_text);
        EXPECT_EQ(error.kind(), CoreError::Kind::Chat);
        EXPECT_EQ(error.text(), i.text) << i.server_text;
    }

    // For a guest the code alone decides: even the meaningless "nope" gives the guest explanation,
    // while another code keeps the server's words.
    EXPECT_TRUE(guest_refusal_text("M_FORBIDDEN", "nope").text().starts_with("чаты: вы подключены гостем — "));
    EXPECT_EQ(guest_refusal_text("M_UNKNOWN", "room version unsupported").text(), "чаты: room version unsupported");
}

TEST(ChatIdentities, TheSignInCodeOfACodeLetter) {
    const struct {
        const char* text;
        std::optional<std::string> code;
    } letters[] = {
        {"Здравствуйте!\nКод входа в чаты Ворна: 123 456\nНикому его не сообщайте.", "123456"},
        {"Код входа в чаты Ворна:654321", "654321"},
        {"Код 999 — Код входа в чаты Ворна: 12-34-56", "123456"},
        {"Код входа в чаты Ворна: 1234567", std::nullopt},
        {"Код входа в чаты Ворна: 12345", std::nullopt},
        {"Код входа в чаты Ворна:", std::nullopt},
        {"123456 Код входа: 1", std::nullopt},
        {"", std::nullopt},
    };
    // Only digits after the full phrase count, so the earlier 999 is ignored. Spaces and hyphens
    // between digits are skipped: "12-34-56" gives 123456. Exactly six are required; seven are
    // refused, not cut to six, because a wrong code would only fail later.
    for (const auto& l : letters) EXPECT_EQ(extract_chat_login_code(l.text), l.code) << l.text;
}

TEST(ChatIdentities, CachedRoomNames) {
    using enum RoomNameKind;
    const struct {
        std::optional<RoomDisplayName> name;
        const char* cached;
    } rooms[] = {
        {RoomDisplayName{Named, "Alice, Bob, and 3 others"}, "Alice, Bob, and 3 others"},
        {RoomDisplayName{Calculated, "Alice, Bob, and 3 others"}, ""},
        {RoomDisplayName{Calculated, "Alice"}, "Alice"},
        {RoomDisplayName{Calculated, "12 people"}, ""},
        {RoomDisplayName{EmptyWas, "Empty Room (was Alice)"}, ""},
        {RoomDisplayName{Aliased, "#team:corp.ru"}, "#team:corp.ru"},
        {RoomDisplayName{Empty, "Empty Room"}, ""},
        {std::nullopt, ""},
    };
    // The same words are kept when someone named the room and dropped when they were calculated
    // from its members, because a count of people goes stale. A calculated name without a count,
    // "Alice", is kept.
    for (const auto& r : rooms) EXPECT_EQ(cache_room_name(r.name), r.cached) << (r.name ? r.name->text : "none");

    auto marker = external_room_state_event();
    ASSERT_TRUE(marker.ok());
    // Compared as text, so key order and the lack of spaces matter as well as the values.
    EXPECT_EQ(*marker, R"({"content":{"external":true},"state_key":"","type":"com.vorna.room"})");
}

}  // namespace
}  // namespace vrk::chat
