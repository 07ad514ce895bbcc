// Reading messages back: pages in time order, reply previews, reactions,
// read counts and the media data of one message.
#include "core/json/writer.hpp"
#include "tests/chat/store/cache_fixture.hpp"

namespace vrk::chat::test {
namespace {

// Stores messages at known times and reads them back through the cache, checking what the rows
// alone do not hold: the order and bounds of a page, the preview of an answered message, grouped
// reactions and read counts. These are worked out from other rows, so each test stores messages,
// receipts or reactions first and then reads. Small helpers turn times into rows and pages back
// into times.
class MessagePages : public ChatCacheTest {
  protected:
    // The id is made from the time, so 20 is stored as "$20" and a test can name it in a receipt.
    void store_times(std::initializer_list<std::int64_t> times) {
        for (std::int64_t ts : times) store_message(text_message("$" + std::to_string(ts), ts));
    }
    // A failed page is recorded as a failure and returned as an empty list, so the table of cases
    // runs to its end.
    static std::vector<std::int64_t> times(const Result<std::vector<ChatMessage>>& page) {
        EXPECT_TRUE(page.ok());
        std::vector<std::int64_t> out;
        if (page.ok())
            for (const auto& m : *page) out.push_back(m.ts);
        return out;
    }
};

using Times = std::vector<std::int64_t>;

TEST_F(MessagePages, PagesAreOldestFirstAroundOrBeforeATime) {
    store_times({10, 20, 30, 40, 50});
    // Its time lies between 30 and 40, so it would turn up in the pages if the room were not taken
    // into account.
    store_message(text_message("$elsewhere", 35, "x", "!other:vorna"));
    struct Case {
        const char* what;
        Result<std::vector<ChatMessage>> page;
        Times expected;
    };
    // The count applies to each half: around 30 with 2 gives 20 and 30 at or before the anchor,
    // then 40 and 50 after it. With the anchor at 5 the first half is empty and is not made up
    // from the second. Reading before a time leaves that time out, so before 30 gives 10 and 20.
    // Without a time the newest three are chosen, but still returned oldest first.
    const Case cases[] = {
        {"around an anchor, which sits in the first half",
         cache->messages_around("!room:vorna", 30, 2), Times{20, 30, 40, 50}},
        {"around an anchor before all", cache->messages_around("!room:vorna", 5, 2), Times{10, 20}},
        {"around an anchor after all", cache->messages_around("!room:vorna", 99, 2), Times{40, 50}},
        {"the newest without a limit in time",
         cache->messages_before("!room:vorna", std::nullopt, 3), Times{30, 40, 50}},
        {"before a message's own time", cache->messages_before("!room:vorna", 30, 5),
         Times{10, 20}},
        {"an unknown room", cache->messages_around("!nowhere:vorna", 30, 2), Times{}},
    };
    for (const auto& c : cases) EXPECT_EQ(times(c.page), c.expected) << c.what;
}

TEST_F(MessagePages, RepliesCarryAPreviewOfTheAnsweredMessage) {
    MessageRow image = text_message("$img", 1, "");
    image.kind = "image";
    image.file_name = "IMG_1.jpg";
    // Copied from the image, so the two differ only in id and caption, and the caption alone
    // explains the different previews.
    MessageRow captioned = image;
    captioned.event_id = "$cap";
    captioned.body = "Наш стенд";
    MessageRow call = text_message("$call", 2, "Звонок завершён · 5 мин");
    call.kind = "call";
    MessageRow gone = text_message("$gone", 3, "лишнее");
    for (const auto& m : {image, captioned, call, gone}) store_message(m);
    // Deleted after being stored, so the row is still there to answer; its preview keeps the
    // sender and kind but not the old text.
    ASSERT_TRUE(cache->apply_redaction("$gone", 4).ok());

    struct Case {
        const char* target;
        std::optional<ReplyPreview> expected;
    };
    // An image without a caption reads "Фото" rather than its file name. A call gets the short
    // line instead of its full body. A target that is not cached gives no preview at all, though
    // the reply itself is still stored.
    const Case cases[] = {
        {"$img", ReplyPreview{"$img", "@anna=firma.ru:vorna", "Анна", "Фото", "image"}},
        {"$cap", ReplyPreview{"$cap", "@anna=firma.ru:vorna", "Анна", "Наш стенд", "image"}},
        {"$call",
         ReplyPreview{"$call", "@anna=firma.ru:vorna", "Анна", "📞 Звонок завершён", "call"}},
        {"$gone",
         ReplyPreview{"$gone", "@anna=firma.ru:vorna", "Анна", "Сообщение удалено", "text"}},
        {"$not-cached", std::nullopt},
    };
    std::int64_t ts = 100;
    for (const auto& c : cases) {
        MessageRow reply = text_message(std::string("$re") + c.target, ts++, "ответ");
        reply.reply_to = c.target;
        store_message(reply);
        EXPECT_EQ(read(reply.event_id).reply, c.expected) << c.target;
    }
}

TEST_F(MessagePages, ReactionsAreGroupedByKeyInTheOrderTheyWereMade) {
    // Decides which group is marked as containing the user's own reaction; here only the 👍 group
    // is.
    cache->set_me("@me:vorna");
    store_message(text_message("$m", 1));
    ASSERT_TRUE(cache->insert_reaction("$r1", "!room:vorna", "$m", "👍", "@a:vorna", 10).ok());
    // Inserted before $r2 although its time is later, so the order must come from the times and
    // not from insertion. 👍 leads because its first reaction is at 10 and that of ❤️ at 20.
    ASSERT_TRUE(cache->insert_reaction("$r3", "!room:vorna", "$m", "👍", "@me:vorna", 30).ok());
    ASSERT_TRUE(cache->insert_reaction("$r2", "!room:vorna", "$m", "❤️", "@b:vorna", 20).ok());
    // The same sender and key again, under a new event id: it counts twice and the sender is
    // listed twice.
    ASSERT_TRUE(cache->insert_reaction("$r4", "!room:vorna", "$m", "❤️", "@b:vorna", 40).ok());

    EXPECT_EQ(read("$m").reactions,
              (std::vector<ReactionGroup>{{"👍", 2, true, {"@a:vorna", "@me:vorna"}},
                                          {"❤️", 2, false, {"@b:vorna", "@b:vorna"}}}));
}

TEST_F(MessagePages, TheReadCountHoldsTheReceiptsAtOrAfterTheMessage) {
    store_times({10, 20, 30});
    // Both receipts carry 0 as their own time, so the count must go by the time of the message
    // they name. The one at $20 covers 10 and 20, the one at $30 covers all three, which gives 2,
    // 2 and 1.
    ASSERT_TRUE(cache->set_receipt("!room:vorna", "@a", "$20", 0).ok());
    ASSERT_TRUE(cache->set_receipt("!room:vorna", "@b", "$30", 0).ok());
    // A receipt in another room, even with a late time, must add nothing here.
    ASSERT_TRUE(cache->set_receipt("!other:vorna", "@c", "$x", 99).ok());
    std::vector<std::int64_t> counts;
    const auto page = cache->messages_before("!room:vorna", std::nullopt, 10);
    for (const auto& m : *page) counts.push_back(m.read_by);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{2, 2, 1}));
}

TEST_F(MessagePages, OneMessageItsFileAndItsJsonForm) {
    // An unknown id is not an error: the first two calls give an empty optional and media_of gives
    // a default value.
    EXPECT_EQ(*cache->message("$absent"), std::nullopt);
    EXPECT_EQ(*cache->file_info("$absent"), std::nullopt);
    EXPECT_EQ(*cache->media_of("$absent"), MediaOf{});

    MessageRow file = text_message("$f", 7, "");
    file.kind = "file";
    file.file_name = "смета.xlsx";
    file.mime = "application/vnd.ms-excel";
    file.size = 12;
    file.media = R"({"url":"mxc://vorna/f"})";
    store_message(file);
    // The media text comes back exactly as it was stored, not parsed and written anew.
    EXPECT_EQ(*cache->file_info("$f"),
              (FileInfo{"смета.xlsx", "application/vnd.ms-excel", file.media}));
    // Compared as exact text, so key names, their order and the presence of empty fields are all
    // fixed. Without a reply, replyTo is an empty string while reply is null.
    EXPECT_EQ(
        json::to_json_text(read("$f")),
        R"({"eventId":"$f","roomId":"!room:vorna","sender":"@anna=firma.ru:vorna","senderName":"Анна",)"
        R"("ts":7,"kind":"file","body":"","fileName":"смета.xlsx","mime":"application/vnd.ms-excel",)"
        R"("size":12,"mine":false,"readBy":0,"replyTo":"","reply":null,"edited":false,"deleted":false,)"
        R"("reactions":[],"mention":false,"mail":"","mediaMeta":"","transcript":"","fwd":""})");
}

}  // namespace
}  // namespace vrk::chat::test
