// The room names made from state alone, kind by kind, and the checks of
// identifiers and homeserver addresses that guard request paths.
#include <gtest/gtest.h>

#include "chat/matrix/connection.hpp"
#include "chat/matrix/identifiers.hpp"
#include "chat/matrix/room_name.hpp"

namespace vrk::chat::matrix {
namespace {

using Json = nlohmann::json;

// Checks how a room's display name is worked out from its state, and which identifiers and
// homeserver addresses are refused. The helpers state and member build events sent by kMe; every
// naming case applies its events to a fresh KnownRoom and asks for the name as kMe sees it. The
// fault functions return a value when something is wrong, so EXPECT_FALSE on them means the input
// is accepted.
const std::string kMe = "@me:vorna.test";

// The result of from_json is dereferenced unchecked, so callers must pass what makes a readable
// state event. The event id is built from type and key, which keeps it distinct for each member
// within a case.
RoomEvent state(const std::string& type, const std::string& key, Json content) {
    return *RoomEvent::from_json(
        Json{{"type", type}, {"state_key", key}, {"sender", kMe}, {"event_id", "$" + type + key}, {"content", content}});
}

// The state key is the person whose membership this is, while the sender stays kMe. An empty name
// leaves displayname out altogether, which is what makes the full id appear in the room name.
RoomEvent member(const std::string& local, const std::string& membership, const std::string& name = "") {
    Json content{{"membership", membership}};
    if (!name.empty()) content["displayname"] = name;
    return state("m.room.member", "@" + local + ":vorna.test", content);
}

TEST(MatrixRoomNameTest, EachKindFromItsState) {
    struct Case {
        const char* name;
        std::vector<RoomEvent> events;
        std::optional<std::vector<std::string>> heroes;
        RoomNameKind kind;
        std::string text;
    };
    const auto me = member("me", "join", "Я");
    // An own name wins over an alias, but an empty one counts as no name. Calculated names leave
    // the viewer out and count invited people. With seven others, five are listed and 7 - 5 = 2
    // are summed up as "and 2 others". People who left matter just when nobody else remains,
    // giving "Empty Room (was Борис)".
    const std::vector<Case> cases = {
        {"own name over alias", {me, state("m.room.name", "", {{"name", "Планёрка"}}), state("m.room.canonical_alias", "", {{"alias", "#plan:vorna.test"}})},
         std::nullopt, RoomNameKind::Named, "Планёрка"},
        {"empty name falls to alias", {me, state("m.room.name", "", {{"name", ""}}), state("m.room.canonical_alias", "", {{"alias", "#plan:vorna.test"}})},
         std::nullopt, RoomNameKind::Aliased, "#plan:vorna.test"},
        {"one other by display name", {me, member("boris", "join", "Борис")}, std::nullopt, RoomNameKind::Calculated, "Борис"},
        {"invited count too, id without a name", {me, member("boris", "join", "Борис"), member("carol", "invite")},
         std::nullopt, RoomNameKind::Calculated, "Борис and @carol:vorna.test"},
        {"three", {me, member("a", "join", "А"), member("b", "join", "Б"), member("c", "join", "В")}, std::nullopt,
         RoomNameKind::Calculated, "А, Б and В"},
        {"more than five", {me, member("a", "join"), member("b", "join"), member("c", "join"), member("d", "join"),
                            member("e", "join"), member("f", "join"), member("g", "join")},
         std::nullopt, RoomNameKind::Calculated,
         "@a:vorna.test, @b:vorna.test, @c:vorna.test, @d:vorna.test, @e:vorna.test, and 2 others"},
        {"server's heroes", {me, member("boris", "join", "Борис")}, std::vector<std::string>{"@boris:vorna.test"},
         RoomNameKind::Calculated, "Борис"},
        {"everyone else left", {me, member("boris", "leave", "Борис")}, std::nullopt, RoomNameKind::EmptyWas,
         "Empty Room (was Борис)"},
        {"alone from the start", {me}, std::nullopt, RoomNameKind::Empty, "Empty Room"},
    };
    for (const auto& c : cases) {
        // A new room for each row, so that members or names from one case cannot leak into the
        // next.
        KnownRoom room;
        room.room_id = "!r:vorna.test";
        room.apply_state(c.events);
        // nullopt stands for a server that sent no heroes, in which case the name rests on the
        // member events. Where heroes are given they are ids, and the text still comes from the
        // member's display name.
        room.summary.heroes = c.heroes;
        const RoomDisplayName name = room_display_name(room, kMe);
        EXPECT_EQ(name.kind, c.kind) << c.name;
        EXPECT_EQ(name.text, c.text) << c.name;
    }
}

TEST(MatrixRoomNameTest, IdentifiersThatWouldBreakARequestAreRefused) {
    EXPECT_EQ(room_id_fault(""), std::string(kBadSigil));
    EXPECT_EQ(room_id_fault("#alias:vorna.test"), std::string(kBadSigil));
    // The length 15 is passed because the text holds a NUL after "!r"; built from the bare
    // literal, the string would stop there and the character check would never see it.
    EXPECT_EQ(room_id_fault(std::string("!r\0x:vorna.test", 15)), std::string(kBadCharacters));
    EXPECT_FALSE(room_id_fault("!opaque:vorna.test"));
    EXPECT_FALSE(event_id_fault("$AbC-_1"));
    EXPECT_TRUE(event_id_fault("!AbC"));
    // Dots and "=" are allowed in the local part, so an id derived from a mail address passes.
    EXPECT_FALSE(user_id_fault("@anna.petrova=40example.org:vorna.test"));
    // In turn: no sigil, empty local part, no server, empty server after the colon, a space, and a
    // slash, which would start a new segment if the id were put into a request path.
    for (const char* bad : {"anna:vorna.test", "@:vorna.test", "@anna", "@anna:", "@an na:vorna.test", "@anna:vorna.test/x"})
        EXPECT_TRUE(user_id_fault(bad)) << bad;
}

TEST(MatrixRoomNameTest, OnlyAnHttpAddressWithAHostServesAsHomeserver) {
    // A port, a trailing slash and a base path are all acceptable.
    for (const char* good : {"https://chat.example.org", "https://chat.example.org:8448/", "http://127.0.0.1:8008/base"})
        EXPECT_FALSE(homeserver_url_fault(good)) << good;
    // A query or fragment is refused because request paths are added to the address: text placed
    // after "?x=1" or "#top" would no longer be part of the path.
    for (const char* bad : {"", "chat.example.org", "ftp://chat.example.org", "https://", "https://chat.example.org/?x=1",
                            "https://chat.example.org/#top"})
        EXPECT_TRUE(homeserver_url_fault(bad)) << bad;
}

}  // namespace
}  // namespace vrk::chat::matrix
