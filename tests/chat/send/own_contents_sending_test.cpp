// The program's own kinds sent into rooms: a mail card and a meeting protocol
// cached with their cards at once, forwards that name the first author and
// point a file at the same media, and messages that may not be forwarded.
#include <gtest/gtest.h>

#include "chat/client/chat_media.hpp"
#include "chat/client/own_contents_sending.hpp"
#include "tests/chat/send/send_bed.hpp"

namespace vrk::chat::test {
namespace {

// Runs the client's senders against a test homeserver and compares two results of each call: the
// event the server holds and the row handed back to the caller. Every test builds its own SendBed
// and calls own_group before sending, so a synced room exists. Forwarding takes an event id and
// finds its source in the cache, which is why sources are inserted or sent first. Later lines
// dereference the results, so each is asserted before use.
TEST(OwnContentsSendingTest, MailCardsAndProtocolsAreCachedWithTheirCards) {
    SendBed bed;
    const std::string room = bed.own_group();
    const Json card{{"subject", "Смета"}, {"from", "Олег"}, {"uid", 42}};

    // The user's words are trimmed, then a blank line and a summary built from the card's subject
    // and sender follow. The uid travels only in the card, not in the readable body.
    auto mail = bed.run(send_mail_card(*bed.client, room, card, "  гляньте  "));
    ASSERT_TRUE(mail.ok()) << mail.error().text();
    EXPECT_EQ(bed.event(room, mail->event_id)["content"]["com.vorna.mail"], card);
    EXPECT_EQ(mail->kind, "text");
    EXPECT_EQ(mail->body, "гляньте\n\n📧 Письмо «Смета» — Олег");
    // The row keeps the card as JSON text, so it is parsed before comparing and key order or
    // spacing cannot matter.
    EXPECT_EQ(json::parse_strict(mail->mail).value(), card);

    const Json protocol_card{{"title", "Планёрка"}, {"tasks", Json::array()}};
    auto protocol = bed.run(publish_protocol(*bed.client, room, "Решили: сдать в пятницу", protocol_card));
    ASSERT_TRUE(protocol.ok()) << protocol.error().text();
    EXPECT_EQ(bed.event(room, protocol->event_id)["content"]["msgtype"], "m.notice");
    // The event goes out as a plain notice while the row says "protocol", so the kind cannot be
    // told from msgtype alone.
    EXPECT_EQ(protocol->kind, "protocol");
    EXPECT_EQ(protocol->body, "Решили: сдать в пятницу");
    EXPECT_EQ(json::parse_strict(protocol->media_meta).value(), protocol_card);
}

TEST(OwnContentsSendingTest, ForwardsNameTheFirstAuthorAndReuseTheMedia) {
    SendBed bed;
    const std::string from = bed.own_group();
    const std::string to = bed.server.create_room(bed.anna, Json{{"name", "Архив"}});
    const std::string further = bed.server.create_room(bed.anna, Json{{"name", "Ещё"}});
    // own_group synced before the server made these two rooms, so that sync could not have told
    // the client about them.
    bed.learn_rooms();
    MessageRow original;  // Boris's message as the sync cached it
    original.event_id = bed.server.post(from, bed.boris, "m.room.message", {{"msgtype", "m.text"}, {"body", "итоги"}});
    original.room_id = from;
    original.sender = bed.boris;
    original.sender_name = "Борис";
    original.ts = 1'700'000'000'000;
    original.kind = "text";
    original.body = "итоги";
    // Posting put the event on the server only, with no sync after it; this insert gives
    // forward_message a cached source.
    ASSERT_TRUE(bed.cache->insert_message(original).ok());

    auto once = bed.run(forward_message(*bed.client, original.event_id, to));
    ASSERT_TRUE(once.ok()) << once.error().text();
    // The second hop starts from Anna's copy, yet the expected block still names Boris and his
    // time. The origin must therefore be carried over from the first copy, not rebuilt from its
    // sender.
    auto twice = bed.run(forward_message(*bed.client, once->event_id, further));
    ASSERT_TRUE(twice.ok()) << twice.error().text();
    const Json first_author{{"from", "Борис"}, {"sender", bed.boris}, {"ts", 1'700'000'000'000}};
    EXPECT_EQ(bed.event(further, twice->event_id)["content"]["com.vorna.forward"], first_author);
    EXPECT_EQ(json::parse_strict(twice->fwd).value(), first_author);
    EXPECT_EQ(twice->body, "итоги");
    EXPECT_TRUE(twice->mine);

    auto file = bed.run(send_file(*bed.client, from, "план.pdf", "application/pdf", "pdf"));
    ASSERT_TRUE(file.ok()) << file.error().text();
    auto copy = bed.run(forward_message(*bed.client, file->event_id, to));
    ASSERT_TRUE(copy.ok()) << copy.error().text();
    EXPECT_EQ(bed.event(to, copy->event_id)["content"]["url"], bed.event(from, file->event_id)["content"]["url"]);
    // One upload after both the send and the forward shows that the copy added none.
    EXPECT_EQ(bed.server.requests_to("POST", "/upload").size(), 1u);
    EXPECT_EQ(copy->kind, "file");
    auto fetched = bed.run(download_media(*bed.client, copy->event_id));
    ASSERT_TRUE(fetched.ok()) << fetched.error().text();
    EXPECT_EQ(fetched->bytes, "pdf");
}

TEST(OwnContentsSendingTest, SomeMessagesCannotBeForwarded) {
    SendBed bed;
    const std::string room = bed.own_group();
    struct Case {
        const char* kind;
        bool deleted;
    };
    // The text row is refused only for being deleted; the other two are refused for their kind.
    for (const Case c : {Case{"call", false}, Case{"undecryptable", false}, Case{"text", true}}) {
        MessageRow row;
        row.event_id = std::string("$") + c.kind + (c.deleted ? "-deleted" : "");
        row.room_id = room;
        row.kind = c.kind;
        row.deleted = c.deleted;
        ASSERT_TRUE(bed.cache->insert_message(row).ok());
        auto refused = bed.run(forward_message(*bed.client, row.event_id, room));
        ASSERT_FALSE(refused.ok()) << c.kind;
        EXPECT_EQ(refused.error().text(), "чаты: такое сообщение переслать нельзя") << c.kind;
    }
    // An id with no cached row gives the not-found error, distinct from the refusal above.
    auto missing = bed.run(forward_message(*bed.client, "$нет", room));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "не найдено: сообщение");
}

}  // namespace
}  // namespace vrk::chat::test
