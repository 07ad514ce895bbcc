// Messages, edits, deletions and reactions arriving in any order.
#include "tests/chat/store/cache_fixture.hpp"

namespace vrk::chat::test {
namespace {

using Outcome = ApplyOutcome;

// Feeds timeline changes to the cache in awkward orders and checks both the reported outcome and
// the stored result. The small builders wrap a message, edit, redaction or reaction into a
// TimelineChange for apply_event, which answers NewMessage, Changed or an empty outcome. Edits and
// redactions whose message is not cached yet are held and applied when it arrives, so the tests
// often send them first. An empty outcome does not mean that nothing was stored: a queued change
// or a late media source also gives one.
TimelineChange message_change(MessageRow row) {
    return {TimelineChange::Message{std::move(row)}};
}
// An edit counts only when it comes from the message's author, so the default sender matches the
// author that text_message gives its rows.
TimelineChange edit_change(std::string target, std::string body, std::int64_t ts,
                           std::string sender = "@anna=firma.ru:vorna") {
    return {TimelineChange::Edit{std::move(target), std::move(body), ts, std::move(sender)}};
}
TimelineChange redaction_change(std::string target, std::int64_t ts = 50) {
    return {TimelineChange::Redaction{std::move(target), ts}};
}
TimelineChange reaction_change(std::string id, std::string target, std::string key,
                               std::string sender) {
    return {TimelineChange::Reaction{std::move(id), "!room:vorna", std::move(target),
                                     std::move(key), std::move(sender), 5}};
}

class TimelineWrites : public ChatCacheTest {};

TEST_F(TimelineWrites, TheSameMessageTwiceIsStoredOnceAndOnlyTakesAMissingMediaSource) {
    MessageRow sent = text_message("$f", 10, "подпись");
    sent.kind = "file";
    sent.file_name = "план.pdf";
    EXPECT_EQ(cache->apply_event(message_change(sent)), Outcome{Outcome::NewMessage{sent}});

    MessageRow echoed = sent;
    echoed.body = "другой текст";
    echoed.media = R"({"url":"mxc://vorna/abc"})";
    // The repeat reports nothing, although its media source is stored because the first copy had
    // none. The changed body is dropped.
    EXPECT_EQ(cache->apply_event(message_change(echoed)), Outcome{});
    EXPECT_EQ(cache->media_of("$f")->media, echoed.media);
    EXPECT_EQ(read("$f").body, "подпись");

    echoed.media = R"({"url":"mxc://vorna/other"})";
    // Once a source is present, a further copy cannot replace it.
    EXPECT_FALSE(*cache->insert_message(echoed));
    EXPECT_EQ(cache->media_of("$f")->media, R"({"url":"mxc://vorna/abc"})");
}

TEST_F(TimelineWrites, AnUndecryptableMessageTakesTheDecryptedContentAndKeepsTheRest) {
    MessageRow locked = text_message("$x", 10, "");
    locked.kind = "undecryptable";
    locked.mention = true;
    locked.reply_to = "$first";
    store_message(locked);

    MessageRow opened = text_message("$x", 10, "подпись к фото");
    opened.kind = "image";
    opened.file_name = "фото.jpg";
    opened.mime = "image/jpeg";
    opened.size = 2048;
    opened.media = R"({"url":"mxc://vorna/p"})";
    opened.sender_name = "Другое имя";
    // The second copy has the same id, so it is not reported as new even though it fills in the
    // content. Kind, text, file data and media come from it; the sender's name, mention flag and
    // reply target stay from the first row.
    EXPECT_EQ(cache->apply_event(message_change(opened)), Outcome{});

    const ChatMessage m = read("$x");
    EXPECT_EQ(m.kind, "image");
    EXPECT_EQ(m.body, "подпись к фото");
    EXPECT_EQ(m.file_name, "фото.jpg");
    EXPECT_EQ(m.mime, "image/jpeg");
    EXPECT_EQ(m.size, 2048);
    EXPECT_EQ(cache->media_of("$x")->media, opened.media);
    EXPECT_EQ(m.sender_name, "Анна");
    EXPECT_TRUE(m.mention);
    EXPECT_EQ(m.reply_to, "$first");
}

TEST_F(TimelineWrites, AnEditBeforeItsMessageWaitsAndTheLaterOfTwoWins) {
    // The queue keeps one winner by time: 30 beats the later-arriving 20, and a second edit at 30
    // does not displace the first, because a tie keeps what is already there.
    EXPECT_EQ(cache->apply_event(edit_change("$m", "вторая правка", 30)), Outcome{});
    EXPECT_EQ(cache->apply_event(edit_change("$m", "первая правка", 20)), Outcome{});
    EXPECT_EQ(cache->apply_event(edit_change("$m", "та же минута", 30)), Outcome{});

    const MessageRow original = text_message("$m", 10, "исходный текст");
    // The outcome carries the message as it was passed in, while the stored row already has the
    // queued edit applied, so the two bodies differ.
    EXPECT_EQ(cache->apply_event(message_change(original)), Outcome{Outcome::NewMessage{original}});
    const ChatMessage m = read("$m");
    EXPECT_EQ(m.body, "вторая правка");
    EXPECT_TRUE(m.edited);

    // The queued edit is used up: a second copy of the message changes nothing.
    EXPECT_FALSE(*cache->insert_message(original));
    // The search must know the edited text and not the original one, which was never visible.
    EXPECT_TRUE(cache->search(std::nullopt, "исходный", 10)->empty());
    EXPECT_EQ(cache->search(std::nullopt, "правка", 10)->size(), 1u);
}

TEST_F(TimelineWrites, ADeletionBeforeItsMessageWinsOverEditsAndBlanksItOnArrival) {
    ASSERT_TRUE(cache->insert_reaction("$r", "!room:vorna", "$m", "👍", "@b:vorna", 5).ok());
    EXPECT_EQ(cache->apply_event(edit_change("$m", "правка", 20)), Outcome{});
    EXPECT_EQ(cache->apply_event(redaction_change("$m")), Outcome{});
    // An edit timed after the redaction must not bring the text back; once a deletion is queued,
    // it outranks edits whatever their time.
    EXPECT_EQ(cache->apply_event(edit_change("$m", "правка позже", 40)), Outcome{});

    MessageRow m = text_message("$m", 10, "секрет");
    m.kind = "file";
    m.file_name = "секрет.txt";
    m.media = R"({"url":"mxc://vorna/s"})";
    m.mime = "text/plain";
    store_message(m);

    const ChatMessage stored = read("$m");
    EXPECT_TRUE(stored.deleted);
    EXPECT_FALSE(stored.edited);
    EXPECT_EQ(stored.body, "");
    EXPECT_EQ(stored.file_name, "");
    // Blanking removes the text, file name and media source but leaves the type of the file.
    EXPECT_EQ(stored.mime, "text/plain");
    EXPECT_EQ(cache->media_of("$m")->media, "");
    ASSERT_EQ(stored.reactions.size(), 1u);  // reactions cached before stay
    EXPECT_TRUE(cache->search(std::nullopt, "секрет", 10)->empty());
}

TEST_F(TimelineWrites, EditsAndDeletionsOfCachedMessages) {
    store_message(text_message("$m", 10, "черновик"));
    EXPECT_EQ(cache->apply_event(edit_change("$m", "итог", 20)), Outcome{Outcome::Changed{}});
    EXPECT_EQ(read("$m").body, "итог");
    // Another member's replacement is no edit of the author's message.
    EXPECT_EQ(cache->apply_event(edit_change("$m", "подлог", 21, "@mallory:vorna")), Outcome{});
    EXPECT_EQ(read("$m").body, "итог");

    ASSERT_TRUE(cache->insert_reaction("$r1", "!room:vorna", "$m", "👍", "@b:vorna", 21).ok());
    ASSERT_TRUE(cache->insert_reaction("$r2", "!room:vorna", "$m", "❤️", "@c:vorna", 22).ok());
    // A redaction may name a reaction instead of a message. It then removes that one reaction, and
    // the other stays.
    EXPECT_EQ(cache->apply_event(redaction_change("$r1")), Outcome{Outcome::Changed{}});
    EXPECT_EQ(read("$m").reactions.size(), 1u);

    EXPECT_EQ(cache->apply_event(redaction_change("$m")), Outcome{Outcome::Changed{}});
    ChatMessage m = read("$m");
    EXPECT_TRUE(m.deleted);
    EXPECT_EQ(m.body, "");
    // Deleting a cached message drops its reactions, whereas a deletion that waited for its
    // message leaves those cached earlier.
    EXPECT_TRUE(m.reactions.empty());

    // A deleted message keeps its empty text, though the edit is reported.
    EXPECT_EQ(cache->apply_event(edit_change("$m", "воскрес", 30)), Outcome{Outcome::Changed{}});
    EXPECT_EQ(read("$m").body, "");
}

TEST_F(TimelineWrites, ReactionsAreStoredOnceAndTheOwnOneIsFoundByKey) {
    // The reaction is stored and reported although "$m" is not cached; the repeat is recognised by
    // its id and reports nothing.
    EXPECT_EQ(cache->apply_event(reaction_change("$r", "$m", "👍", "@me:vorna")),
              Outcome{Outcome::Changed{}});
    EXPECT_EQ(cache->apply_event(reaction_change("$r", "$m", "👍", "@me:vorna")), Outcome{});
    // Another user's reaction with the same key makes the lookup depend on the user and not on the
    // key alone.
    ASSERT_TRUE(cache->insert_reaction("$o", "!room:vorna", "$m", "👍", "@b:vorna", 6).ok());

    EXPECT_EQ(*cache->find_reaction("$m", "👍"), std::nullopt);  // `me` not known yet
    cache->set_me("@me:vorna");
    EXPECT_EQ(*cache->find_reaction("$m", "👍"), std::optional<std::string>("$r"));
    EXPECT_EQ(*cache->find_reaction("$m", "❤️"), std::nullopt);
}

TEST_F(TimelineWrites, AnOwnMessageRaisesTheReadMarkButNeverLowersIt) {
    // The read mark is kept in the room's row, so the room has to exist before the message is
    // stored.
    add_room("!room:vorna");
    MessageRow own = text_message("$own", 40);
    own.mine = true;
    store_message(own);
    EXPECT_EQ(read_ts("!room:vorna"), 40);

    MessageRow older = text_message("$own-older", 30);
    older.mine = true;
    store_message(older);
    // The mark stays at the larger of 40 and 30, so old messages loaded from history cannot make
    // read ones unread again.
    EXPECT_EQ(read_ts("!room:vorna"), 40);
}

}  // namespace
}  // namespace vrk::chat::test
