// Timeline events as the homeserver delivers them, read into chat cache
// changes: every kept kind, the program's own keys, edits, removals, reactions,
// replies and mentions, and malformed events that must give nothing or a safe row.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "chat/client/event_conversion.hpp"
#include "core/json/writer.hpp"
#include "tests/support/test_sources.hpp"

namespace vrk::chat {

// Readable failures: a row as its columns, a change as its alternative.
void PrintTo(const MessageRow& r, std::ostream* os) {
    *os << "{" << r.event_id << " " << r.room_id << " " << r.sender << " '" << r.sender_name << "' "
        << r.ts << " " << r.kind << " '" << r.body << "' '" << r.file_name << "' " << r.mime << " "
        << r.size << " " << r.media << " mine=" << r.mine << " reply_to=" << r.reply_to
        << " deleted=" << r.deleted << " mention=" << r.mention << " mail=" << r.mail
        << " meta=" << r.media_meta << " fwd=" << r.fwd << "}";
}
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type it prints. Inside the anonymous namespace below it would not be found and a failure
// would show raw bytes instead.
void PrintTo(const TimelineChange& c, std::ostream* os) {
    // The last branch takes whatever alternative the earlier ones do not name, which is Reaction
    // today. A new alternative without the same members stops the build here, so it needs a branch
    // of its own.
    std::visit(
        [os](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, TimelineChange::Message>) {
                *os << "Message";
                // Hands the row to the overload above, so a message change prints the same columns
                // as a bare row.
                PrintTo(v.row, os);
            } else if constexpr (std::is_same_v<T, TimelineChange::Edit>) {
                *os << "Edit{" << v.target_event_id << " '" << v.body << "' " << v.ts << " "
                    << v.sender << "}";
            } else if constexpr (std::is_same_v<T, TimelineChange::Redaction>) {
                *os << "Redaction{" << v.target_event_id << " " << v.ts << "}";
            } else {
                *os << "Reaction{" << v.event_id << " " << v.room_id << " " << v.target_event_id
                    << " " << v.key << " " << v.sender << " " << v.ts << "}";
            }
        },
        c.change);
}

}  // namespace vrk::chat

namespace {

using vrk::chat::convert_event;
using vrk::chat::MessageRow;
using vrk::chat::TimelineChange;
using vrk::chat::TimelineRoom;
namespace json = vrk::json;

// The raw JSON below spells Anna's and the user's ids out in full, and so does the timeline
// fixture. Changing one of these constants means changing those texts too, or senders stop
// matching the expected rows.
constexpr const char* kRoom = "!room:chat.corp.ru";
constexpr const char* kMe = "@me=corp.ru:chat.corp.ru";
constexpr const char* kAnna = "@anna=corp.ru:chat.corp.ru";

// The context passed to the conversion: the room id, the signed-in user's id and a lookup from
// user id to display name. It is built anew on each call, so a test may alter its copy, as the
// signed-out case does.
TimelineRoom room() {
    return {kRoom, kMe, [](std::string_view id) {
                // The transparent comparator std::less<> lets find() take the string_view as it
                // is. With the default comparator this lookup would not compile without first
                // building a std::string.
                static const std::map<std::string, std::string, std::less<>> names{{kMe, "Я"},
                                                                                   {kAnna, "Анна"}};
                const auto it = names.find(id);
                // An unknown id gets a made-up name that contains the id. This proves that the
                // row's name came from this lookup: Boris is not in the map, so his row must carry
                // the prefixed form.
                return it == names.end() ? "кто-то " + std::string(id) : it->second;
            }};
}

// Reports bad JSON with EXPECT, because ASSERT needs a function returning void. The caller then
// goes on with a null value, and the failure names the text that did not parse.
json::Value parse(std::string_view text) {
    auto v = json::parse_strict(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

// A timeline as a sync answer brings it: one event of each kind we meet.
json::Value timeline_fixture() {
    // If the file cannot be opened, nothing is copied and the text stays empty. That is not valid
    // JSON, so parse() reports the failure rather than the stream.
    std::ifstream in(vrk::test::test_sources() / "chat/client/timeline.json");
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// A message from Anna with the given content.
json::Value message(std::string_view content) {
    // The id, sender and time here are the ones anna_row() expects. The two helpers have to change
    // together, because the table tests compare whole rows.
    json::Value e =
        parse(R"({"type":"m.room.message","sender":"@anna=corp.ru:chat.corp.ru","event_id":"$ev",
                             "origin_server_ts":1765000000000})");
    e["content"] = parse(content);
    return e;
}

// Gives nothing both when the event is dropped and when it becomes an edit, a redaction or a
// reaction. A test that must tell these apart calls convert_event itself.
std::optional<MessageRow> row_of(const json::Value& event) {
    auto change = convert_event(event, room());
    if (!change) return std::nullopt;
    // get_if answers null for another alternative, where std::get would throw and end the test
    // without a useful message.
    auto* m = std::get_if<TimelineChange::Message>(&change->change);
    if (!m) return std::nullopt;
    return m->row;
}

// The row that message() should give before its content is considered. Columns left alone here
// keep their defaults, so a test sets only what its content is meant to change.
MessageRow anna_row() {
    MessageRow r;
    r.event_id = "$ev";
    r.room_id = kRoom;
    r.sender = kAnna;
    r.sender_name = "Анна";
    r.ts = 1765000000000;
    return r;
}

// Fixture and expected list are matched by position, so an event added to the JSON needs its entry
// at the same index, with nullopt for one that is dropped.
TEST(EventConversion, ARealTimelineGivesOneChangePerKeptEvent) {
    const json::Value timeline = timeline_fixture();
    // Stops the test when the fixture failed to load, since the indexing further down makes sense
    // only for an array.
    ASSERT_TRUE(timeline.is_array());

    // Fills the columns that the expected rows all need. Text, file, media and flags stay at their
    // defaults, so an event that sets one of them by mistake fails the comparison.
    auto msg = [](std::string id, std::string sender, std::string name, std::int64_t ts,
                  std::string kind) {
        MessageRow r;
        r.event_id = std::move(id);
        r.room_id = kRoom;
        r.sender = std::move(sender);
        r.sender_name = std::move(name);
        r.ts = ts;
        r.kind = std::move(kind);
        return r;
    };
    MessageRow t1 = msg("$t1", kAnna, "Анна", 1765000001000, "text");
    t1.body = "Привет! Посмотри договор";
    // Set because the event is expected to mention the signed-in user; the other rows from Anna
    // leave it unset and so check that the flag does not leak between events.
    t1.mention = true;
    MessageRow t2 = msg("$t2", kMe, "Я", 1765000002000, "text");
    t2.body = "Смотрю";
    t2.reply_to = "$t1";
    // The sender equals the user id given by room(), and that alone makes the row the user's own.
    t2.mine = true;
    MessageRow v1 = msg("$v1", kAnna, "Анна", 1765000006000, "voice");
    v1.file_name = "voice.ogg";
    v1.mime = "audio/ogg";
    v1.size = 18342;
    // Media is compared as text, not as parsed JSON. Expected strings must therefore be written
    // compactly, without spaces and with keys in alphabetical order.
    v1.media = R"({"url":"mxc://chat.corp.ru/voice1"})";
    v1.media_meta = R"({"duration":4200,"waveform":[0,512,1024]})";
    MessageRow n1 = msg("$n1", kAnna, "Анна", 1765000007000, "videonote");
    n1.file_name = "note.webm";
    n1.mime = "video/webm";
    n1.size = 520000;
    n1.media = R"({"url":"mxc://chat.corp.ru/note1"})";
    // A video note's metadata joins two sources: the duration in milliseconds from the media info
    // and the shape from the program's own key.
    n1.media_meta = R"({"duration":7000,"shape":"round"})";
    MessageRow c1 = msg("$c1", kAnna, "Анна", 1765000008000, "call");
    c1.body = "📞 Зовут в звонок";
    // A call keeps its whole signal in the metadata column, while the readable line goes to the
    // body.
    c1.media_meta =
        R"({"action":"ring","call_id":"call-7","to":["@me=corp.ru:chat.corp.ru"],"video":true})";
    // Undecryptable messages still get a row with id, sender and time, but no text or media, so
    // the timeline shows that something was sent.
    MessageRow z1 = msg("$z1", "@boris=corp.ru:chat.corp.ru", "кто-то @boris=corp.ru:chat.corp.ru",
                        1765000009000, "undecryptable");
    MessageRow d1 = msg("$d1", kAnna, "Анна", 1765000010000, "text");
    // A removed message is kept as an empty text row with the flag set. Its body stays blank in
    // the expected row, so leftover text would fail the test.
    d1.deleted = true;

    // Optional entries let one list hold both outcomes. A dropped event must compare equal to
    // nullopt, and a kept one must match in alternative and in members.
    const std::vector<std::optional<TimelineChange>> expected{
        std::nullopt,  // room membership: a state event
        TimelineChange{TimelineChange::Message{t1}},
        TimelineChange{TimelineChange::Message{t2}},
        TimelineChange{TimelineChange::Edit{"$t1", "Привет! Посмотри договор, пожалуйста",
                                            1765000003000, kAnna}},
        TimelineChange{TimelineChange::Reaction{"$r1", kRoom, "$t1", "👍", kMe, 1765000004000}},
        TimelineChange{TimelineChange::Redaction{"$r1", 1765000005000}},
        TimelineChange{TimelineChange::Message{v1}},
        TimelineChange{TimelineChange::Message{n1}},
        TimelineChange{TimelineChange::Message{c1}},
        TimelineChange{TimelineChange::Message{z1}},
        TimelineChange{TimelineChange::Message{d1}},
        std::nullopt,  // a location is not kept
    };
    // An assertion rather than an expectation, because the loop indexes the timeline by the length
    // of the expected list.
    ASSERT_EQ(timeline.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(convert_event(timeline[i], room()), expected[i])
            << "event " << i << ": " << timeline[i].dump();
}

// Each case compares a complete row, so columns the table does not name, such as reply_to, mention
// and deleted, are checked to stay at their defaults as well.
TEST(EventConversion, MessageTypesFillKindTextFileAndMedia) {
    struct Case {
        const char* content;
        const char* kind;
        // For media this is only a caption. It is empty when the text equals the file name or
        // stands in for it, and voice messages and video notes lose theirs even when it differs:
        // "Видеосообщение" beside "n.webm" gives an empty body.
        const char* body;
        const char* file_name;
        const char* mime;
        // Unsigned 64-bit, since one case holds the largest such value, 18446744073709551615, and
        // expects it unchanged. A size of -5 or 1e30 does not fit the type and becomes 0.
        std::uint64_t size;
        // Either the plain address wrapped as {"url":...} or the encrypted-file object wrapped as
        // {"file":...}. An address of the wrong type, such as 42, leaves the column empty and the
        // row is still kept.
        const char* media;
        // An unknown duration is treated by kind. Voice messages and video notes still get an
        // object with duration 0, a plain video gets an empty string, and a plain audio file gets
        // nothing in either case.
        const char* media_meta;
    };
    // Durations are tried in order. With -1 in "info" and 3100 in the audio block the result is
    // 3100; with 4200.5 in "info" and the string "4200" in the block both are rejected and the
    // result is 0. A missing or wrong shape falls back to "round", while "square" is kept.
    const Case cases[] = {
        {R"({"msgtype":"m.text","body":"Добрый день"})", "text", "Добрый день", "", "", 0, "", ""},
        {R"({"msgtype":"m.notice","body":"Бот: сборка прошла"})", "notice", "Бот: сборка прошла",
         "", "", 0, "", ""},
        {R"({"msgtype":"m.emote","body":"машет рукой"})", "emote", "машет рукой", "", "", 0, "",
         ""},
        // File without "filename": the body is the file name.
        {R"({"msgtype":"m.file","body":"Договор.pdf","url":"mxc://s/a","info":{"mimetype":"application/pdf","size":52311}})",
         "file", "", "Договор.pdf", "application/pdf", 52311, R"({"url":"mxc://s/a"})", ""},
        // A caption beside a separate file name stays the body.
        {R"({"msgtype":"m.image","body":"Вот схема","filename":"IMG_1.jpg","url":"mxc://s/b"})",
         "image", "Вот схема", "IMG_1.jpg", "", 0, R"({"url":"mxc://s/b"})", ""},
        // The same text in both is no caption.
        {R"({"msgtype":"m.image","body":"IMG_1.jpg","filename":"IMG_1.jpg","url":"mxc://s/b"})",
         "image", "", "IMG_1.jpg", "", 0, R"({"url":"mxc://s/b"})", ""},
        // A file of an encrypted room keeps its whole encrypted-file object.
        {R"({"msgtype":"m.file","body":"a.txt","file":{"url":"mxc://s/e","v":"v2","iv":"aXY","hashes":{"sha256":"aA"},
             "key":{"kty":"oct","alg":"A256CTR","k":"a2V5","key_ops":["encrypt","decrypt"],"ext":true}}})",
         "file", "", "a.txt", "", 0,
         R"({"file":{"hashes":{"sha256":"aA"},"iv":"aXY","key":{"alg":"A256CTR","ext":true,"k":"a2V5","key_ops":["encrypt","decrypt"],"kty":"oct"},"url":"mxc://s/e","v":"v2"}})",
         ""},
        {R"({"msgtype":"m.video","body":"clip.mp4","url":"mxc://s/v","info":{"duration":7000}})",
         "video", "", "clip.mp4", "", 0, R"({"url":"mxc://s/v"})", R"({"duration":7000})"},
        {R"({"msgtype":"m.video","body":"clip.mp4","url":"mxc://s/v"})", "video", "", "clip.mp4",
         "", 0, R"({"url":"mxc://s/v"})", ""},
        {R"({"msgtype":"m.video","body":"Видеосообщение","filename":"n.webm","url":"mxc://s/n",
             "info":{"duration":7000},"com.vorna.video_note":{"shape":"square"}})",
         "videonote", "", "n.webm", "", 0, R"({"url":"mxc://s/n"})",
         R"({"duration":7000,"shape":"square"})"},
        {R"({"msgtype":"m.video","body":"n.webm","url":"mxc://s/n","com.vorna.video_note":true})",
         "videonote", "", "n.webm", "", 0, R"({"url":"mxc://s/n"})",
         R"({"duration":0,"shape":"round"})"},
        {R"({"msgtype":"m.video","body":"n.webm","url":"mxc://s/n","com.vorna.video_note":{"shape":5}})",
         "videonote", "", "n.webm", "", 0, R"({"url":"mxc://s/n"})",
         R"({"duration":0,"shape":"round"})"},
        // A plain audio file gets no metadata, even with a duration.
        {R"({"msgtype":"m.audio","body":"song.mp3","url":"mxc://s/m","info":{"duration":180000}})",
         "audio", "", "song.mp3", "", 0, R"({"url":"mxc://s/m"})", ""},
        {R"({"msgtype":"m.audio","body":"Голосовое сообщение","filename":"v.ogg","url":"mxc://s/o",
             "org.matrix.msc3245.voice":{}})",
         "voice", "", "v.ogg", "", 0, R"({"url":"mxc://s/o"})", R"({"duration":0,"waveform":[]})"},
        // The duration of "info" comes first; a fraction or a negative one is unknown.
        {R"({"msgtype":"m.audio","body":"v.ogg","url":"mxc://s/o","info":{"duration":-1},
             "org.matrix.msc1767.audio":{"duration":3100,"waveform":[1,2]},"org.matrix.msc3245.voice":null})",
         "voice", "", "v.ogg", "", 0, R"({"url":"mxc://s/o"})",
         R"({"duration":3100,"waveform":[1,2]})"},
        {R"({"msgtype":"m.audio","body":"v.ogg","url":"mxc://s/o","info":{"duration":4200.5},
             "org.matrix.msc1767.audio":{"duration":"4200"},"org.matrix.msc3245.voice":{}})",
         "voice", "", "v.ogg", "", 0, R"({"url":"mxc://s/o"})", R"({"duration":0,"waveform":[]})"},
        {R"({"msgtype":"m.video","body":"v.mp4","url":"mxc://s/v","info":{"duration":2.5}})",
         "video", "", "v.mp4", "", 0, R"({"url":"mxc://s/v"})", ""},
        // Members of the wrong type are as good as absent.
        {R"({"msgtype":"m.file","body":"x.bin","filename":7,"url":42,"info":{"mimetype":1,"size":-5}})",
         "file", "", "x.bin", "", 0, "", ""},
        {R"({"msgtype":"m.file","body":"x.bin","url":"mxc://s/x","info":"big"})", "file", "",
         "x.bin", "", 0, R"({"url":"mxc://s/x"})", ""},
        {R"({"msgtype":"m.file","body":"x.bin","info":{"size":18446744073709551615}})", "file", "",
         "x.bin", "", 18446744073709551615ull, "", ""},
        {R"({"msgtype":"m.file","body":"x.bin","info":{"size":1e30}})", "file", "", "x.bin", "", 0,
         "", ""},
    };
    for (const Case& c : cases) {
        MessageRow want = anna_row();
        want.kind = c.kind;
        want.body = c.body;
        want.file_name = c.file_name;
        want.mime = c.mime;
        want.size = c.size;
        want.media = c.media;
        want.media_meta = c.media_meta;
        // The helper returns an optional, and an empty one never equals a row. An event dropped by
        // mistake therefore fails here without a separate check.
        EXPECT_EQ(row_of(message(c.content)), want) << c.content;
    }
}

// Mail and forward keys add a column beside the message's ordinary kind. Call and protocol keys
// replace the kind itself and use the metadata column for their object.
TEST(EventConversion, OwnContentKeysSetMailForwardCallAndProtocol) {
    struct Case {
        const char* content;
        const char* kind;
        // Holds serialized JSON, so a card that is a bare string keeps its quotes: "строка" is
        // stored with them.
        const char* mail;
        // Filled only from an object. A forward key holding a plain string leaves this empty, and
        // the message is kept as an ordinary text.
        const char* fwd;
        // The call signal wins over voice metadata: the audio case expects only
        // {"action":"start"}, with no duration or waveform mixed in.
        const char* media_meta;
    };
    const Case cases[] = {
        {R"({"msgtype":"m.text","body":"📧 Письмо «Счёт» — Олег","com.vorna.mail":{"subject":"Счёт","from":"Олег","uid":3}})",
         "text", R"({"from":"Олег","subject":"Счёт","uid":3})", "", ""},
        // A mail card of another type is kept as it came.
        {R"({"msgtype":"m.text","body":"x","com.vorna.mail":"строка"})", "text", R"("строка")", "",
         ""},
        {R"({"msgtype":"m.text","body":"x","com.vorna.forward":{"from":"Анна","sender":"@a:s","ts":17}})",
         "text", "", R"({"from":"Анна","sender":"@a:s","ts":17})", ""},
        {R"({"msgtype":"m.text","body":"x","com.vorna.forward":"Анна"})", "text", "", "", ""},
        {R"({"msgtype":"m.notice","body":"📞 Звонок завершён","com.vorna.call":{"action":"end","call_id":"c","duration":61}})",
         "call", "", "", R"({"action":"end","call_id":"c","duration":61})"},
        {R"({"msgtype":"m.notice","body":"Протокол","com.vorna.protocol":{"title":"Планёрка","items":[]}})",
         "protocol", "", "", R"({"items":[],"title":"Планёрка"})"},
        // A call signal on a voice message stays a call signal.
        {R"({"msgtype":"m.audio","body":"v.ogg","org.matrix.msc3245.voice":{},"com.vorna.call":{"action":"start"}})",
         "call", "", "", R"({"action":"start"})"},
    };
    for (const Case& c : cases) {
        const auto row = row_of(message(c.content));
        // Asserts because the lines below dereference the row.
        ASSERT_TRUE(row) << c.content;
        EXPECT_EQ(row->kind, c.kind) << c.content;
        EXPECT_EQ(row->mail, c.mail) << c.content;
        EXPECT_EQ(row->fwd, c.fwd) << c.content;
        EXPECT_EQ(row->media_meta, c.media_meta) << c.content;
    }
    // The table does not compare bodies, so this checks apart from it that a change of kind to
    // call leaves the event's text in place.
    const auto call = row_of(
        message(R"({"msgtype":"m.notice","body":"📞 Звонок","com.vorna.call":{"action":"start"}})"));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->body, "📞 Звонок");
}

TEST(EventConversion, RepliesLoseTheirQuoteAndOtherRelationsCountAsPlain) {
    struct Case {
        const char* content;
        // For a reply, the leading lines that begin with "> " and the blank line after them are
        // cut: two quoted lines, a blank one and "ответ" leave just "ответ". A reply without such
        // lines keeps its text whole.
        const char* body;
        // Empty unless the relation is an object with a string event id and no other relation
        // type. The thread case names "$q" as its fallback reply, yet it counts as plain and keeps
        // its quoted lines too.
        const char* reply_to;
    };
    const Case cases[] = {
        {R"({"msgtype":"m.text","body":"> <@a:s> вопрос\n> ещё строка\n\nответ","m.relates_to":{"m.in_reply_to":{"event_id":"$q"}}})",
         "ответ", "$q"},
        {R"({"msgtype":"m.text","body":"ответ без цитаты","m.relates_to":{"m.in_reply_to":{"event_id":"$q"}}})",
         "ответ без цитаты", "$q"},
        // Only a reply loses the quote.
        {R"({"msgtype":"m.text","body":"> цитата\n\nсвоё"})", "> цитата\n\nсвоё", ""},
        {R"({"msgtype":"m.text","body":"> в ветке\n\nтекст","m.relates_to":{"rel_type":"m.thread","event_id":"$root",
             "is_falling_back":true,"m.in_reply_to":{"event_id":"$q"}}})",
         "> в ветке\n\nтекст", ""},
        {R"({"msgtype":"m.text","body":"x","m.relates_to":{"m.in_reply_to":{"event_id":5}}})", "x",
         ""},
        {R"({"msgtype":"m.text","body":"x","m.relates_to":"$q"})", "x", ""},
    };
    for (const Case& c : cases) {
        const auto row = row_of(message(c.content));
        ASSERT_TRUE(row) << c.content;
        EXPECT_EQ(row->body, c.body) << c.content;
        EXPECT_EQ(row->reply_to, c.reply_to) << c.content;
    }
}

// Ids are compared exactly, so "@ME" does not match "@me", and the list must really be an array.
// The room flag counts only as the boolean true, not as the string "true".
TEST(EventConversion, MentionsMarkOnlyTheUserOrTheWholeRoom) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"user_ids":["@other:s","@me=corp.ru:chat.corp.ru"]})", true},
        {R"({"room":true})", true},
        {R"({"user_ids":["@other:s"],"room":false})", false},
        {R"({"user_ids":"@me=corp.ru:chat.corp.ru","room":"true"})", false},
        {R"({"user_ids":["@ME=corp.ru:chat.corp.ru"]})", false},
        {R"("@me=corp.ru:chat.corp.ru")", false},
    };
    for (const auto& [mentions, expected] : cases) {
        // The mentions are parsed and attached as a value, then the content is dumped again,
        // because message() takes text.
        json::Value content = parse(R"({"msgtype":"m.text","body":"Коллеги"})");
        content["m.mentions"] = parse(mentions);
        const auto row = row_of(message(content.dump()));
        ASSERT_TRUE(row) << mentions;
        EXPECT_EQ(row->mention, expected) << mentions;
    }
    // Naming the user in the text is not a mention; only the dedicated key sets the flag.
    EXPECT_FALSE(row_of(message(R"({"msgtype":"m.text","body":"@me"})"))->mention);
}

TEST(EventConversion, EditsRemovalsAndReactionsNameTheirTarget) {
    // Pastes raw members after the common ones, so the second argument must be a list of JSON
    // members without outer braces. The time is always 5, which is where the 5 in the expected
    // changes comes from.
    auto event = [](const char* type, const char* rest) {
        return parse(
            std::string(R"({"type":")") + type +
            R"(","sender":"@anna=corp.ru:chat.corp.ru","event_id":"$me","origin_server_ts":5,)" +
            rest + "}");
    };
    // Older room versions name the removed event beside the content.
    const TimelineChange::Redaction old_form{"$old", 5}, new_form{"$new", 5};
    EXPECT_EQ(convert_event(event("m.room.redaction", R"("redacts":"$old","content":{})"), room()),
              TimelineChange{old_form});
    // When both places name an event, the one inside the content wins: "$old" beside it is ignored
    // and "$new" is the target.
    EXPECT_EQ(
        convert_event(event("m.room.redaction", R"("redacts":"$old","content":{"redacts":"$new"})"),
                      room()),
        TimelineChange{new_form});
    // An edit's fallback text in "body" is not the new text.
    const json::Value edit =
        event("m.room.message", R"("content":{"msgtype":"m.text","body":"* новое",
        "m.new_content":{"msgtype":"m.text","body":"новое"},"m.relates_to":{"rel_type":"m.replace","event_id":"$t"}})");
    // The target comes from the relation and the text from the new content, while time and sender
    // are those of the edit event itself.
    const TimelineChange::Edit want{"$t", "новое", 5, kAnna};
    EXPECT_EQ(convert_event(edit, room()), TimelineChange{want});
}

TEST(EventConversion, EventsTheCacheDoesNotKeepGiveNothing) {
    // Most entries are a valid event with one thing spoiled, so a failure points to a single rule.
    // An empty state_key still marks a state event. The time 9223372036854775808 is 2^63, one more
    // than a signed 64-bit integer can hold, so the event is dropped rather than stored with a
    // wrapped time.
    const char* events[] = {
        // not message-like
        R"([])",
        R"({"type":"m.room.name","state_key":"","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"name":"N"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"state_key":"","content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.sticker","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"body":"x","url":"mxc://s/a"}})",
        R"({"type":"com.other.thing","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{}})",
        // lacking what every event carries
        R"({"type":"m.room.message","sender":"@a:s","origin_server_ts":1,"content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"","origin_server_ts":1,"content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":"1","content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1.5,"content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":-1,"content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":9223372036854775808,"content":{"msgtype":"m.text","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":"x"})",
        R"({"type":7,"sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.text","body":"x"}})",
        // message types the cache does not know, or without the text every type has
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.location","body":"x","geo_uri":"geo:1,2"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.key.verification.request","body":"x"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.text"}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.text","body":["x"]}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"body":"x"}})",
        // edits that name nothing or bring no text
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.text","body":"* x","m.relates_to":{"rel_type":"m.replace","event_id":"$t"}}})",
        R"({"type":"m.room.message","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"msgtype":"m.text","body":"* x","m.new_content":{"body":"x"},"m.relates_to":{"rel_type":"m.replace"}}})",
        // removed reactions and removals, and those naming nothing
        R"({"type":"m.reaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"unsigned":{"redacted_because":{}},"content":{}})",
        R"({"type":"m.room.redaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"redacts":"$t","unsigned":{"redacted_because":{}},"content":{}})",
        R"({"type":"m.room.redaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{}})",
        R"({"type":"m.room.redaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"redacts":5,"content":{"redacts":""}})",
        R"({"type":"m.reaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"m.relates_to":{"rel_type":"m.reference","event_id":"$t","key":"👍"}}})",
        R"({"type":"m.reaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"m.relates_to":{"rel_type":"m.annotation","key":"👍"}}})",
        R"({"type":"m.reaction","sender":"@a:s","event_id":"$1","origin_server_ts":1,"content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$t"}}})",
    };
    // A typing slip in a literal cannot pass as a dropped event, because parse() reports invalid
    // JSON on its own.
    for (const char* e : events) EXPECT_EQ(convert_event(parse(e), room()), std::nullopt) << e;
}

TEST(EventConversion, MalformedMembersNeverBreakTheConversion) {
    // Every member of real events, at every depth, replaced by each JSON type:
    // the result is nothing or a row of a known kind, never a failure.
    const json::Value timeline = timeline_fixture();
    // Besides one value of each type, the numbers probe the edges of integer reading: a negative,
    // a double far beyond any integer and the largest unsigned 64-bit value.
    const json::Value replacements[] = {json::Value(),         json::Value(-1),
                                        json::Value(1e300),    json::Value(std::uint64_t(-1)),
                                        json::Value(""),       json::Value::array(),
                                        json::Value::object(), json::Value(true)};
    // The full set of kinds a row may carry in this test. A kind added to the conversion has to be
    // added here, or valid rows will be reported as broken.
    const std::set<std::string> kinds{"text",      "notice", "emote",    "file",
                                      "image",     "video",  "audio",    "voice",
                                      "videonote", "call",   "protocol", "undecryptable"};
    // Counts conversions so that the test cannot pass by looping over nothing.
    std::size_t variants = 0;
    for (const json::Value& event : timeline) {
        // Flattening gives one entry per leaf, keyed by its path, for example
        // "/content/info/size".
        const json::Value flat = event.flatten();
        // A set, because leaves share their parents: "/content/body" and "/content/msgtype" both
        // lead through "/content", which should be replaced only once.
        std::set<std::string> pointers;
        for (const auto& [pointer, _] : flat.items()) {
            // Each member on the way to a leaf, not just the leaf itself.
            for (std::size_t cut = pointer.find('/', 1); cut != std::string::npos;
                 cut = pointer.find('/', cut + 1))
                pointers.insert(pointer.substr(0, cut));
            // The loop above adds just the prefixes. From "/content/info/size" it takes "/content"
            // and "/content/info", and this line adds the full path.
            pointers.insert(pointer);
        }
        for (const std::string& pointer : pointers) {
            for (const json::Value& replacement : replacements) {
                // A fresh copy for each replacement keeps one member broken at a time; otherwise
                // damage would pile up and hide which member caused a failure.
                json::Value broken = event;
                broken[json::Value::json_pointer(pointer)] = replacement;
                // An exception thrown from here fails the test by itself, which is how "never a
                // failure" is checked.
                const auto change = convert_event(broken, room());
                ++variants;
                // Only messages carry a kind. No change at all, or a change of another
                // alternative, is accepted as it is.
                if (const auto* m =
                        change ? std::get_if<TimelineChange::Message>(&change->change) : nullptr) {
                    EXPECT_TRUE(kinds.contains(m->row.kind)) << broken.dump();
                }
            }
        }
    }
    // With eight replacements per path, more than 500 variants takes at least 63 distinct paths,
    // so a fixture that shrinks too far is noticed.
    EXPECT_GT(variants, 500u);
}

// Ownership follows from the sender's id alone. The transaction id belongs to another device and
// must not make the message look foreign.
TEST(EventConversion, OwnMessagesAreMineFromAnyDevice) {
    json::Value e = message(R"({"msgtype":"m.text","body":"с телефона"})");
    e["sender"] = kMe;
    e["unsigned"] = parse(R"({"transaction_id":"other-device-txn"})");
    const auto row = row_of(e);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->mine);
    EXPECT_EQ(row->sender_name, "Я");

    // Without a session nothing is the user's own.
    TimelineRoom signed_out = room();
    // The same event is converted again with only the user id cleared, so the change of the flag
    // can have no other cause.
    signed_out.own_user_id.clear();
    auto change = convert_event(e, signed_out);
    ASSERT_TRUE(change);
    EXPECT_FALSE(std::get<TimelineChange::Message>(change->change).row.mine);
}

}  // namespace
