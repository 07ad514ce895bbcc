// Reading a room's messages through the commands: pages of older history and
// the window around a moment come from the chat cache alone, oldest first, and
// every sender is shown under the best name the user's own records give.
#include "tests/chats/messages/message_bed.hpp"

namespace vrk::test {
namespace {

// The tests write rows into the cache with store() and read them back through the message
// commands, without calling connect(). page() fills in the mailbox and this room, and times()
// reduces an answer to its timestamps, so order and limits can be compared as plain lists. The
// naming test also writes persons and contacts into the mail store, because a sender's shown name
// is worked out from those tables together with the cached name.
constexpr const char* kRoom = "!room:vorna.test";

class MessagePages : public MessageBed {
protected:
    std::vector<std::int64_t> times(const json::Value& page) {
        std::vector<std::int64_t> ts;
        for (const auto& m : page) ts.push_back(m["ts"].get<std::int64_t>());
        return ts;
    }
    // Account and room are set here, overwriting any given, so callers pass the paging keys alone.
    json::Value page(json::Value args) {
        args["accountId"] = kBox;
        args["roomId"] = kRoom;
        return ok("chat_messages", std::move(args));
    }
};

TEST_F(MessagePages, PagesAndWindowsComeFromTheCacheWithoutAConnection) {
    for (std::int64_t ts : {10, 20, 30, 40, 50}) store(message("$e" + std::to_string(ts), ts, kRoom));

    EXPECT_EQ(times(page(json::Value::object())), (std::vector<std::int64_t>{10, 20, 30, 40, 50}));
    // The limit counts back from the newest message while the answer stays oldest first: 2 out of
    // 10 to 50 gives 40, 50 and not 10, 20.
    EXPECT_EQ(times(page({{"limit", 2}})), (std::vector<std::int64_t>{40, 50}));
    EXPECT_EQ(times(page({{"before", 40}, {"limit", 2}})), (std::vector<std::int64_t>{20, 30}))
        << "the next older page starts below the oldest message held";
    // A negative limit does not cut the page, so all three messages below 40 come back, whereas a
    // limit of 0 gives an empty list.
    EXPECT_EQ(times(page({{"before", 40}, {"limit", -1}})), (std::vector<std::int64_t>{10, 20, 30}));
    EXPECT_EQ(page({{"limit", 0}}), json::Value::array());
    // A room the cache knows nothing of answers an empty list, not an error.
    EXPECT_EQ(ok("chat_messages", {{"accountId", kBox}, {"roomId", "!other:vorna.test"}}), json::Value::array());

    // No counts are given, and the window still reaches two messages to either side of 30.
    EXPECT_EQ(times(ok("chat_messages_around", {{"accountId", kBox}, {"roomId", kRoom}, {"ts", 30}})),
              (std::vector<std::int64_t>{10, 20, 30, 40, 50}));

    const json::Value one = ok("chat_message_get", {{"accountId", kBox}, {"eventId", "$e20"}});
    EXPECT_EQ(one["body"], "текст 20");
    // Adding or removing a key of the message record means changing this number.
    EXPECT_EQ(one.size(), 22u) << "every key of the record is always there";
    EXPECT_EQ(ok("chat_message_get", {{"accountId", kBox}, {"eventId", "$missing"}}), nullptr);
}

TEST_F(MessagePages, ArgumentsOfTheWrongTypeAreRefusedBeforeReading) {
    const std::string text = failed("chat_messages", {{"accountId", kBox}, {"roomId", kRoom}, {"before", "вчера"}});
    // Just the argument's name is looked for, which leaves the wording of the type error free to
    // change.
    EXPECT_NE(text.find("before"), std::string::npos) << text;
    // Here "ts" is missing altogether, which must be refused too rather than read as some default
    // moment.
    failed("chat_messages_around", {{"accountId", kBox}, {"roomId", kRoom}});
}

TEST_F(MessagePages, SendersAreShownUnderTheirPersonOrContactName) {
    const std::string petr = server.add_user("petr=corp.ru");
    const std::string olga = server.add_user("olga=corp.ru");
    // The parameter `stored` is the name held in the cache, which the command may replace. All
    // rows share the time 1, so the checks below go by event id and not by position.
    auto from = [&](std::string id, const std::string& sender, std::string stored, std::string reply_to = "") {
        chat::MessageRow m = message(std::move(id), 1, kRoom);
        m.sender = sender;
        m.sender_name = std::move(stored);
        m.reply_to = std::move(reply_to);
        store(m);
    };
    // A card whose name only spells the address is no name: the contact's is taken.
    mail.exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'Иван Петров', 0, 0), (2, 'petr', 0, 0)");
    mail.exec("INSERT INTO person_emails (email, person_id) VALUES ('ivan@corp.ru', 1), ('petr@corp.ru', 2)");
    mail.exec("INSERT INTO contacts (email, name) VALUES ('petr@corp.ru', 'Пётр Сидоров')");
    // The five senders walk down the order of preference: a person's name, a contact's name, the
    // address, the cached name, and last the bare part of the user id.
    from("$ivan", ivan, "Ваня");
    from("$petr", petr, "petr", "$ivan");
    from("$olga", olga, "olga=corp.ru");
    from("$bot", "@helper:vorna.test", "Помощник");
    from("$bare", "@robot:vorna.test", "");

    const json::Value list = page(json::Value::object());
    std::map<std::string, std::string> shown;
    for (const auto& m : list) shown[m["eventId"]] = m["senderName"];
    EXPECT_EQ(shown["$ivan"], "Иван Петров") << "the person's name wins over the cached one";
    EXPECT_EQ(shown["$petr"], "Пётр Сидоров");
    EXPECT_EQ(shown["$olga"], "olga@corp.ru") << "a cached name holding \"=\" is the id's short form";
    EXPECT_EQ(shown["$bot"], "Помощник");
    // With an empty cached name, what stands between "@" and ":" of the id is shown.
    EXPECT_EQ(shown["$bare"], "robot");
    // The quoted sender goes through the same naming: the reply points to a row cached as "Ваня",
    // yet the person's name is expected.
    for (const auto& m : list)
        if (m["eventId"] == "$petr") EXPECT_EQ(m["reply"]["senderName"], "Иван Петров");
}

}  // namespace
}  // namespace vrk::test
