// The files of chat messages through the commands: pictures and recordings
// come as data URLs and are kept under the local data folder, so they show
// again without a connection; any file is written and opened or saved to
// Downloads; a chosen file is sent into a room within the 100 MB limit. And
// everything that needs the server refuses an unconnected mailbox.
#include "app/commands/staged_uploads.hpp"
#include "app/letters/letter_files.hpp"
#include "chat/matrix/wire/message_content.hpp"
#include "core/text/base64.hpp"
#include "tests/chats/messages/message_bed.hpp"

namespace vrk::test {
namespace {

namespace fs = std::filesystem;

// A test usually uploads a file to the loopback homeserver, caches a message pointing to it, runs
// a chat command and looks at the answer and at the folders under the temporary directory.
// Uploading and making the room need a connection, so the fixture connects first, and a test of
// the unconnected case disconnects once its data is in place. Opened and shown paths are recorded
// instead of reaching the desktop. Large outgoing files are staged in pieces and then named by id
// in the send command.
constexpr const char* kNotConnected = "чаты: чаты этого ящика не подключены — Настройки → «Чаты»";

class ChatFiles : public MessageBed {
protected:
    // Both folders point into the temporary directory. The open and show callbacks return an empty
    // optional, which stands for "no error", so the commands carry on as if the desktop had done
    // its part.
    ChatFiles() {
        auto files = std::make_shared<letters::LetterFileServices>();
        files->local_folder = [this] { return Result<fs::path>(data.path() / "local"); };
        files->download_folder = [this] { return Result<fs::path>(data.path() / "downloads"); };
        files->open_file = [this](const fs::path& p) { opened.push_back(p); return std::optional<std::string>(); };
        files->show_in_folder = [this](const fs::path& p) { shown.push_back(p); return std::optional<std::string>(); };
        app.managed().manage(files);
        // The member and the managed object are the same, so pieces a test appends here are what
        // chat_send_file finds.
        uploads = std::make_shared<commands::StagedUploads>(app.runtime().blocking_executor(), data.path() / "spool");
        app.managed().manage(uploads);
    }
    // The order matters: room_with_ivan ends with a sync by the client that connect creates.
    void SetUp() override {
        connect();
        room = room_with_ivan();
    }

    // A file ivan sent, uploaded to the server and cached with its source.
    std::string file_message(const std::string& event_id, const std::string& bytes, const std::string& mime,
                             const std::string& name = "report.pdf", const std::string& kind = "file") {
        // The upload uses the client directly and the row keeps the address it returned, so a
        // command that fetches the file gets these very bytes.
        auto uri = app.runtime().block_on(matrix->upload(bytes, mime, name));
        EXPECT_TRUE(uri.ok());
        chat::MessageRow row = message(event_id, 1, room);
        row.kind = kind;
        row.file_name = name;
        row.mime = mime;
        row.media = chat::matrix::MediaSource{*uri, nullptr}.to_json_text();
        store(row);
        return event_id;
    }
    json::Value of(const std::string& event_id) { return {{"accountId", kBox}, {"eventId", event_id}}; }
    std::string data_url(const std::string& type, const std::string& bytes) {
        return "data:" + type + ";base64," + text::base64_encode(bytes);
    }
    // Takes the mailbox out of the connection table, where the commands look. The fixture's own
    // client object lives on.
    void disconnect() { chats->take_connection(kBox); }

    std::string room;
    std::vector<fs::path> opened, shown;
    std::shared_ptr<commands::StagedUploads> uploads;
};

TEST_F(ChatFiles, APictureIsKeptOnDiskAndShownAgainWithoutTheServer) {
    file_message("$Ab-9_x:y", "JPEGDATA", "image/jpeg", "p.jpg", "image");
    EXPECT_EQ(ok("chat_image", of("$Ab-9_x:y")), data_url("image/jpeg", "JPEGDATA"));
    const fs::path kept = data.path() / "local" / "chat-images";
    // The kept name is the event id reduced to its letters and digits: "$Ab-9_x:y" becomes
    // "Ab9xy".
    EXPECT_TRUE(fs::exists(kept / "Ab9xy.bin"));
    EXPECT_TRUE(fs::exists(kept / "Ab9xy.mime"));

    // From here on an answer can come from disk alone. It needs both files: with the type file
    // gone the bytes are not used, and the command turns to the server and is refused.
    disconnect();
    EXPECT_EQ(ok("chat_image", of("$Ab-9_x:y")), data_url("image/jpeg", "JPEGDATA"));
    fs::remove(kept / "Ab9xy.mime");
    EXPECT_EQ(failed("chat_image", of("$Ab-9_x:y")), kNotConnected) << "half an entry is fetched again";
}

TEST_F(ChatFiles, TheAnsweredTypeFollowsTheFamily) {
    struct Case { const char* command; const char* stored; const char* answered; };
    int n = 0;
    for (const auto& c : {Case{"chat_image", "", "image/png"},
                          Case{"chat_image", "application/octet-stream", "image/png"},
                          Case{"chat_media", "", "application/octet-stream"},
                          Case{"chat_media", "audio/ogg", "audio/ogg"}}) {
        SCOPED_TRACE(std::string(c.command) + " " + c.stored);
        // A new event id per case, or the copy kept for an earlier one could answer in its place.
        const std::string id = file_message("$m" + std::to_string(++n), "BYTES", c.stored, "a", "audio");
        EXPECT_EQ(ok(c.command, of(id)), data_url(c.answered, "BYTES"));
    }
}

TEST_F(ChatFiles, APictureOverItsLimitIsRefusedAndNotKept) {
    // 25 MB is 25 · 1,048,576 = 26,214,400 bytes, so this picture is exactly one byte over.
    file_message("$big", std::string(26'214'401, 'x'), "image/png", "big.png", "image");
    EXPECT_EQ(failed("chat_image", of("$big")), "чаты: картинка больше 25 МБ — откройте её файлом");
    EXPECT_FALSE(fs::exists(data.path() / "local" / "chat-images" / "big.bin"));
}

TEST_F(ChatFiles, AnOpenedFileIsRewrittenInItsFolderASavedOneNumberedInDownloads) {
    file_message("$doc", "%PDF", "application/pdf");
    auto open = [&](bool save) {
        auto call = of("$doc");
        call["save"] = save;
        return fs::path(ok("chat_open_file", call).get<std::string>());
    };
    // The folder is named after the event, so two messages with a "report.pdf" do not overwrite
    // one another, while opening the same one twice gives the same path.
    const fs::path temporary = data.path() / "local" / "chat-files" / "doc" / "report.pdf";
    EXPECT_EQ(open(false), temporary);
    EXPECT_EQ(open(false), temporary);
    EXPECT_EQ(opened, (std::vector<fs::path>{temporary, temporary}));

    const fs::path downloads = data.path() / "downloads";
    // Downloads belongs to the user, so an existing file is left alone and the second copy takes
    // the next free number.
    EXPECT_EQ(open(true), downloads / "report.pdf");
    EXPECT_EQ(open(true), downloads / "report (1).pdf");
    EXPECT_EQ(shown.size(), 2u);

    // A message without a file name still needs one on disk, and "файл" is used.
    file_message("$unnamed", "x", "text/plain", "");
    auto call = of("$unnamed");
    call["save"] = true;
    EXPECT_EQ(fs::path(ok("chat_open_file", call).get<std::string>()).filename(), "файл");
}

TEST_F(ChatFiles, AFileIsSentAndAnsweredAsTheMessageShown) {
    // The type is lowercased, and being an image it makes the message a picture. The size is that
    // of the decoded bytes, 7, not of the 12 characters of base64.
    const json::Value sent = ok("chat_send_file", {{"accountId", kBox}, {"roomId", room}, {"name", "схема.PNG"},
                                                   {"mime", "IMAGE/PNG"}, {"data", text::base64_encode("PNGDATA")}});
    EXPECT_EQ(sent["kind"], "image");
    EXPECT_EQ(sent["mime"], "image/png");
    EXPECT_EQ(sent["fileName"], "схема.PNG");
    EXPECT_EQ(sent["size"], 7);
    EXPECT_EQ(sent["mine"], true);
    // The posted event carries the file name as its body, but the answer leaves the body empty and
    // gives the name in fileName, so it does not appear as message text.
    EXPECT_EQ(sent["body"], "");
    EXPECT_EQ(sent["senderName"], "Анна");
    const Json posted = server.timeline(room).back();
    EXPECT_EQ(posted["content"]["msgtype"], "m.image");
    EXPECT_EQ(posted["content"]["body"], "схема.PNG");
}

TEST_F(ChatFiles, AFileThatCannotBeSentIsRefusedInRussian) {
    auto send = [&](std::string data) {
        return failed("chat_send_file", {{"accountId", kBox}, {"roomId", room}, {"name", "f.bin"},
                                         {"mime", "application/octet-stream"}, {"data", std::move(data)}});
    };
    // The "staged:" prefix names an upload by id instead of carrying base64. Nothing has been
    // appended under this id yet, so there is no file to send.
    EXPECT_EQ(send("staged:0123456789abcdef"), "чаты: файл не дошёл — отправьте ещё раз");
    EXPECT_TRUE(send("не base64").starts_with("чаты: файл не прочитался: "));

    // 100 MB and one byte, staged in pieces; the limit comes before the connection.
    disconnect();
    const std::string id = "0123456789abcdef";
    const std::string piece = text::base64_encode(std::string(1'048'576, 'x'));
    // Pieces are encoded one by one and add up after decoding: 100 · 1,048,576 = 104,857,600 bytes
    // is the limit itself, and the "y" goes past it.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(uploads->append_chunk(id, piece).ok());
    ASSERT_TRUE(uploads->append_chunk(id, text::base64_encode("y")).ok());
    EXPECT_EQ(send("staged:" + id), "чаты: файл больше 100 МБ");
}

TEST_F(ChatFiles, EveryCommandThatNeedsTheServerRefusesAnUnconnectedMailbox) {
    // The message is anna's own, so that editing and deleting it are not turned down for belonging
    // to someone else before the connection is looked at.
    const std::string own = server.post(room, anna, "m.room.message", Json{{"body", "x"}});
    store(message(own, 1, room, true));
    disconnect();
    const json::Value at{{"accountId", kBox}, {"roomId", room}, {"eventId", own}};
    // Merges the extra arguments into a copy, leaving the shared ones unchanged for the next call.
    auto with = [&](json::Value extra) {
        json::Value call = at;
        call.update(extra);
        return call;
    };
    const std::vector<std::pair<const char*, json::Value>> calls{
        {"chat_edit", with({{"text", "новое"}})},
        {"chat_delete", at},
        {"chat_react", with({{"key", "👍"}})},
        {"chat_mark_read", at},
        {"chat_typing", with({{"typing", true}})},
        {"chat_image", at},
        {"chat_media", at},
        {"chat_open_file", with({{"save", false}})},
        {"chat_send_file", with({{"name", "a"}, {"mime", ""}, {"data", ""}})},
    };
    // The cached message has no media and the file to send is empty, yet the answer is still the
    // missing connection, so that check comes before those.
    for (const auto& [name, call] : calls) EXPECT_EQ(failed(name, call), kNotConnected) << name;
    // A refused command must not announce a change, or the page would reload a room in which
    // nothing happened.
    EXPECT_EQ(room_updates(room), 0u);
}

}  // namespace
}  // namespace vrk::test
