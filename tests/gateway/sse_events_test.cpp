// The event framing of streamed answers and the OpenAI-style chunk reader:
// events cut wherever the network splits the body, and the pieces they give.
#include <gtest/gtest.h>

#include "core/gateway/chat_stream.hpp"
#include "core/gateway/sse_events.hpp"
#include "core/net/http_client.hpp"
#include "tests/gateway/gateway_bed.hpp"

namespace vrk::gateway {
namespace {

using Events = std::vector<SseEvent>;

// One reader is kept across the pieces, so an event begun in one piece can be finished by a later
// one. With events_after given, one count is pushed per piece, zero included: "data: a" and then
// "\n\n" gives {0, 1}.
Events feed(const std::vector<std::string>& pieces, std::vector<std::size_t>* events_after = nullptr) {
    SseReader reader;
    Events all;
    for (const auto& piece : pieces) {
        auto events = sse_events(reader, piece);
        if (events_after) events_after->push_back(events.size());
        all.insert(all.end(), events.begin(), events.end());
    }
    return all;
}

TEST(SseEvents, EventsComeOutWholeWhateverTheCut) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        Events events;
        std::vector<std::size_t> after;  // events completed by each piece
    };
    // The split cases want {0, 1}: nothing may come out before the blank line is whole. In the
    // carriage return case the second piece opens with the "\n" that belongs to the "\r" before
    // it, so the blank line is the "\r\n" after that. An empty data line still makes an event with
    // empty text, while an event line without data makes none.
    const Case cases[] = {
        {"event over two pieces", {"data: a", "\n\n"}, {{std::nullopt, "a"}}, {0, 1}},
        {"Cyrillic letter split", {"data: \xD0", "\xAF\n\n"}, {{std::nullopt, "Я"}}, {0, 1}},
        {"\\r | \\n split", {"data: x\r", "\n\r\n"}, {{std::nullopt, "x"}}, {0, 1}},
        {"blank after data: or not", {"data:a\n\ndata:   a\n\ndata:\n\n"},
         {{std::nullopt, "a"}, {std::nullopt, "a"}, {std::nullopt, ""}}, {3}},
        {"two data lines", {"data: 1\ndata: 2\n\n"}, {{std::nullopt, "1\n2"}}, {1}},
        {"event name, last wins, trimmed", {"event: a\nevent:  b \nid: 7\n: note\ndata: d\n\n"}, {{"b", "d"}}, {1}},
        {"event line without data", {"event: ping\n\n"}, {}, {0}},
        {"broken bytes replaced", {"data: \xFF\n\n"}, {{std::nullopt, "\xEF\xBF\xBD"}}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> after;
        EXPECT_EQ(feed(c.pieces, &after), c.events) << c.name;
        // Checked apart from the events themselves, since an event given out a piece too early or
        // too late leaves the joined list unchanged.
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(SseEvents, AnEventNeverEndedIsCappedNotGrown) {
    SseReader reader;
    const std::string megabyte(1024 * 1024, 'x');
    EXPECT_TRUE(sse_events(reader, "data: ").empty());
    // After the loop the reader has taken 6 bytes and three times 1048576, 3145734 together; the
    // next megabyte makes 4194310 and must set the flag.
    for (int i = 0; i < 3; ++i) (void)sse_events(reader, megabyte);
    EXPECT_FALSE(reader.overflowed) << "three MiB is still an event";
    (void)sse_events(reader, megabyte);
    EXPECT_TRUE(reader.overflowed);
    EXPECT_TRUE(reader.pending.empty());
    // The leading blank line would end the broken event, and "data: late" is whole by itself, so
    // something would come out if the reader took up again after the overflow.
    EXPECT_TRUE(sse_events(reader, "\n\ndata: late\n\n").empty()) << "a broken stream reads nothing more";
}

// read_chat_stream over a real response from the fake, body cut as the test says.
struct ChatStreamRun {
    std::vector<StreamPiece> pieces;
    Result<ChatStreamAnswer> answer = CoreError::other("not run");
};

ChatStreamRun read_stream(test::GatewayBed& bed, std::vector<std::string> body) {
    bed.fake.script("GET /stream", {test::event_stream(std::move(body))});
    net::HttpClient client(net::HttpOptions{});
    ChatStreamRun run;
    // The lambda is called at once and its closure lasts until the end of this statement. The
    // coroutine reaches bed, client and run through that closure, so it must finish within the
    // statement; bed.run hands back its result.
    run.answer = bed.run([&]() -> boost::asio::awaitable<Result<ChatStreamAnswer>> {
        net::HttpRequest request{"GET", bed.fake.origin() + "/stream", {}, {}};
        auto response = co_await client.send(std::move(request));
        if (!response) co_return std::move(response).error();
        co_return co_await read_chat_stream(*response, [&](StreamPiece p) { run.pieces.push_back(std::move(p)); });
    }());
    return run;
}

TEST(ChatStream, ReadsDeltasInOrderAndStopsAtDone) {
    using nlohmann::json;
    using K = StreamPiece::Kind;
    test::GatewayBed bed;
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<StreamPiece> pieces;
        std::string text;
        std::optional<std::string> model;
    };
    // Only the first two bodies carry [DONE]; the others simply end, and that too must give a good
    // answer. In the model case the first chunk names none, so "m1" from the second is kept and
    // "m2" changes nothing.
    const Case cases[] = {
        {"reasoning before content",
         {test::openai_chunk({{"reasoning_content", "думаю"}, {"content", "Ответ"}}), test::kOpenAiDone},
         {{K::Reasoning, "думаю"}, {K::Text, "Ответ"}}, "Ответ", "fake-model"},
        {"[DONE] stops mid-piece",
         {test::openai_chunk({{"content", "a"}}) + test::kOpenAiDone + test::openai_chunk({{"content", "b"}})},
         {{K::Text, "a"}}, "a", "fake-model"},
        {"model from the first chunk that names one",
         {test::openai_chunk({{"content", "x"}}, std::nullopt), test::openai_chunk({{"content", "y"}}, "m1"),
          test::openai_chunk({{"content", "z"}}, "m2")},
         {{K::Text, "x"}, {K::Text, "y"}, {K::Text, "z"}}, "xyz", "m1"},
        {"odd events skipped, empty content calls nothing",
         {"data: not json\n\n", "data: {\"choices\": []}\n\n", test::openai_chunk({{"content", ""}}),
          "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n\n", test::openai_chunk({{"content", "ok"}})},
         {{K::Text, "ok"}}, "ok", "fake-model"},
        {"only reasoning", {test::openai_chunk({{"reasoning_content", "r"}})}, {{K::Reasoning, "r"}}, "", "fake-model"},
    };
    for (const auto& c : cases) {
        auto run = read_stream(bed, c.body);
        ASSERT_TRUE(run.answer.ok()) << c.name << ": " << run.answer.error().text();
        EXPECT_EQ(run.pieces, c.pieces) << c.name;
        // Only content is gathered into the text. Reasoning reaches the callback alone, so the
        // last case has one piece and an empty text.
        EXPECT_EQ(run.answer->text, c.text) << c.name;
        EXPECT_EQ(run.answer->model, c.model) << c.name;
    }
}

TEST(ChatStream, AnEventThatNeverEndsFailsAsNetwork) {
    test::GatewayBed bed;
    std::vector<std::string> body{"data: "};
    // Five megabytes is one more than the reader test needs to overflow; here the overflow must
    // reach the caller as an error.
    for (int i = 0; i < 5; ++i) body.push_back(std::string(1024 * 1024, 'x'));
    auto run = read_stream(bed, body);
    ASSERT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error().kind(), CoreError::Kind::Network);
}

}  // namespace
}  // namespace vrk::gateway
