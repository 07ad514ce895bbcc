// The full-text search over cached messages and the one-line previews.
#include "chat/store/preview_text.hpp"
#include "core/json/writer.hpp"
#include "tests/chat/store/cache_fixture.hpp"

namespace vrk::chat::test {
namespace {

// Runs queries against the cache's search and reduces the hits to their event ids, so one
// comparison checks both which messages matched and in what order. Rows are stored through the
// fixture first, and transcripts and deletions are applied to rows already stored, which makes the
// index follow changes as well as inserts. The previews are tested apart, as a plain function that
// needs no cache.
class ChatSearch : public ChatCacheTest {
  protected:
    std::vector<std::string> found(std::optional<std::string_view> room, std::string_view query,
                                   std::int64_t limit = 10) {
        auto hits = cache->search(room, query, limit);
        EXPECT_TRUE(hits.ok()) << (hits.ok() ? "" : hits.error().text());
        std::vector<std::string> ids;
        if (hits.ok())
            for (const auto& hit : *hits) ids.push_back(hit.event_id);
        return ids;
    }
};

using Ids = std::vector<std::string>;

TEST_F(ChatSearch, EveryWordMustBeginAWordOfAnyIndexedText) {
    store_message(text_message("$report", 10, "ОТЧЁТ по q3 готов"));
    store_message(text_message("$contract", 20, "Прислали договор"));
    // The body is empty, so only the transcript added below can make this message match.
    MessageRow voice = text_message("$voice", 30, "");
    voice.kind = "voice";
    store_message(voice);
    ASSERT_TRUE(cache->set_transcript("$voice", "созвон по бюджету").ok());
    MessageRow named = text_message("$named", 40, "ok");
    // The name occurs in no body, so a hit for "прохор" must come from the sender's name.
    named.sender_name = "Прохор";
    store_message(named);

    struct Case {
        const char* query;
        Ids expected;
    };
    // Letter case and punctuation do not count, and every word is required. "дог" begins
    // "договор", but "вор" only ends it, so "дог вор" finds nothing. OR is an ordinary word here:
    // as an operator it would have let $contract through. A stray quote is no syntax error, and a
    // query without words gives an empty list.
    const Case cases[] = {
        {"отчёт, Q3", {"$report"}},
        {"дог", {"$contract"}},
        {"дог вор", {}},
        {"бюджет", {"$voice"}},
        {"прохор", {"$named"}},
        {"\"договор\" OR x", {}},
        {"договор\"", {"$contract"}},
        {"", {}},
        {"?! ..", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(std::nullopt, c.query), c.expected) << c.query;
}

TEST_F(ChatSearch, HitsAreNewestFirstWithinTheRoomAndTheLimitAndNeverDeleted) {
    store_message(text_message("$a1", 10, "смета первая", "!a:vorna"));
    store_message(text_message("$b1", 20, "смета вторая", "!b:vorna"));
    store_message(text_message("$a2", 30, "смета третья", "!a:vorna"));
    store_message(text_message("$a3", 40, "смета удалённая", "!a:vorna"));
    // $a3 is the newest match, so it would head both the general list and its room's list if
    // deletion did not hide it.
    ASSERT_TRUE(cache->apply_redaction("$a3", 50).ok());

    EXPECT_EQ(found(std::nullopt, "смета"), (Ids{"$a2", "$b1", "$a1"}));
    EXPECT_EQ(found("!a:vorna", "смета"), (Ids{"$a2", "$a1"}));
    // The limit applies after sorting, so the oldest hit, $a1, is the one dropped.
    EXPECT_EQ(found(std::nullopt, "смета", 2), (Ids{"$a2", "$b1"}));

    // The match sits far from the start, so the snippet has to be cut, and an ellipsis must show
    // it.
    const std::string long_text =
        "начало " + std::string("слово ") + "a b c d e f g h i j k l m n o p смета конец";
    store_message(text_message("$long", 60, long_text, "!c:vorna"));
    auto hits = cache->search("!c:vorna", "смета", 1);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().room_id, "!c:vorna");
    EXPECT_EQ(hits->front().ts, 60);
    EXPECT_EQ(hits->front().sender_name, "Анна");
    EXPECT_NE(hits->front().snippet.find("смета"), std::string::npos);
    EXPECT_NE(hits->front().snippet.find("…"), std::string::npos);
    // Where the cut falls is not fixed by the test, so the snippet is replaced before the whole
    // JSON text is compared. It appears there under the key "text".
    hits->front().snippet = "смета";
    EXPECT_EQ(json::to_json_text(hits->front()),
              R"({"roomId":"!c:vorna","eventId":"$long","ts":60,"sender":"@anna=firma.ru:vorna",)"
              R"("senderName":"Анна","text":"смета"})");
}

TEST(ChatPreviewText, EachKindHasItsLine) {
    const std::string words300(300, 'w');
    struct Case {
        const char* kind;
        std::string body;
        const char* file_name;
        std::string expected;
    };
    // Media kinds show the file name, or "файл" when it is empty, and ignore a caption. For calls
    // "завершён" is looked for before "отменён", so a body with both counts as finished, and one
    // with neither is just a call. Text has its whitespace folded, no-break spaces included, and
    // 300 letters are cut to 120 with no ellipsis. An unknown kind is treated as text.
    const Case cases[] = {
        {"image", "подпись", "", "🖼 файл"},
        {"file", "", "отчёт.pdf", "📎 отчёт.pdf"},
        {"video", "", "v.mp4", "🎬 v.mp4"},
        {"audio", "", "", "🎵 файл"},
        {"voice", "что угодно", "", "🎤 Голосовое сообщение"},
        {"call", "Звонок завершён · 5 мин", "", "📞 Звонок завершён"},
        {"call", "Звонок отменён", "", "📞 Вызов отменён"},
        {"call", "отменён и завершён", "", "📞 Звонок завершён"},
        {"call", "Видеозвонок", "", "📞 Звонок"},
        {"protocol", "текст", "", "📄 Протокол встречи"},
        {"videonote", "", "", "📹 Видеосообщение"},
        {"undecryptable", "", "", "🔒 Сообщение пока не расшифровано"},
        {"text", "  раз\n\nдва   \u00a0три ", "", "раз два три"},
        {"emote", words300, "", std::string(120, 'w')},
        {"notice", "   ", "", ""},
        {"новый вид", "как текст", "", "как текст"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview_text(c.kind, c.body, c.file_name), c.expected) << c.kind;
}

}  // namespace
}  // namespace vrk::chat::test
