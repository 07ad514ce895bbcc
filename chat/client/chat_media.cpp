// Uploading and posting files, voice messages and video notes, and fetching a
// cached message's file; see chat_media.hpp.
#include "chat/client/chat_media.hpp"

#include "chat/client/direct_chats.hpp"
#include "chat/client/sent_contents.hpp"
#include "chat/client/sent_messages.hpp"

namespace vrk::chat {

namespace {

// Stands in when the caller's type yields no essence.
constexpr std::string_view kAnyMedia = "application/octet-stream";

// What the message and the cache row need from a finished upload; the bytes themselves have been
// moved away by then.
struct Upload {
    std::string url;
    std::string essence;
    std::uint64_t size = 0;
};

// The upload keeps what the caller said; the message names the type alone.
boost::asio::awaitable<Result<Upload>> upload(const ChatClient& client, std::string file_name, std::string mime,
                                              std::string bytes) {
    auto essence = media_type_essence(mime);
    // One statement sets both: emplace fills the essence and returns it for `mime`, so the upload
    // and the message name the same type.
    if (!essence) mime = essence.emplace(kAnyMedia);
    // Taken before the bytes are moved into the upload, after which their size is no longer known
    // here.
    const std::uint64_t size = bytes.size();
    auto uri = co_await client.matrix().upload(std::move(bytes), std::move(mime), std::move(file_name));
    if (!uri) co_return CoreError::chat("файл не загрузился: " + uri.error().text());
    co_return Upload{std::move(*uri), std::move(*essence), size};
}

// Sends the content, records it as `kind` and stores its media source and
// display data at once, so it can be opened before the sync brings it back.
boost::asio::awaitable<Result<ChatMessage>> post(const ChatClient& client, const std::string& room_id,
                                                 json::Value content, std::string kind, std::string file_name,
                                                 const Upload& uploaded, std::string media_meta) {
    // Sending comes first because the cache row is keyed by the event id the server answers.
    auto sent = co_await client.matrix().send(room_id, "m.room.message", std::move(content));
    if (!sent) co_return CoreError::chat(sent.error().text());
    const std::string event_id = *sent;
    // From here on the message is already in the room, so an error returned below does not mean
    // that nothing was sent, and a repeat would post it twice.
    auto recorded = record_sent_message(client, SentMessage{.event_id = event_id,
                                                            .room_id = room_id,
                                                            .kind = std::move(kind),
                                                            .file_name = std::move(file_name),
                                                            .mime = uploaded.essence,
                                                            .size = uploaded.size});
    if (!recorded) co_return recorded.error();
    // download_media parses this text back with MediaSource::of_content, so the two forms must
    // stay in step.
    const std::string media = matrix::MediaSource{uploaded.url, nullptr}.to_json_text();
    if (auto stored = client.cache().set_media(event_id, media, media_meta); !stored) co_return stored.error();
    // Answers the row as the cache now holds it, not one put together here.
    co_return cached_message(client, event_id);
}

// The slash must follow the kind directly: "image/png" gives "m.image" and "image", while
// "imagery/x" and "text/plain" both fall through to "m.file". The match is case-sensitive.
std::pair<std::string, std::string> file_kind(std::string_view essence) {
    for (std::string_view kind : {"image", "video", "audio"})
        if (essence.starts_with(kind) && essence.substr(kind.size()).starts_with("/"))
            return {"m." + std::string(kind), std::string(kind)};
    return {"m.file", "file"};
}

}  // namespace

// The parameters are taken by value because the coroutine outlives the call expression and uses
// them after suspending.
boost::asio::awaitable<Result<ChatMessage>> send_media(ChatClient client, std::string room_id, std::string file_name,
                                                       std::string mime, std::string bytes, std::string kind,
                                                       json::Value meta) {
    // Checked before anything else, so no file is uploaded for a room that is unknown.
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    co_await reinvite_dm_peer(client, room_id);
    // The name is passed as a copy, since the content and the cache row still need it; type and
    // bytes are given away.
    auto uploaded = co_await upload(client, file_name, std::move(mime), std::move(bytes));
    if (!uploaded) co_return uploaded.error();
    // The caller's kind is used only through note_kind, so the content and the recorded row agree
    // on one value.
    const std::string_view note = note_kind(kind);
    json::Value content = note_content(note, UploadedNote{file_name, uploaded->essence, uploaded->size, uploaded->url},
                                       meta);
    // The content was built above from `file_name`, so only now may the name be moved. post takes
    // the room id and the upload by reference; both live in this frame, which the co_await keeps
    // until post is done.
    co_return co_await post(client, room_id, std::move(content), std::string(note), std::move(file_name), *uploaded,
                            meta.dump());
}

// Takes the same steps as send_media, but the kind follows from the media type instead of the
// caller, and no display data is stored.
boost::asio::awaitable<Result<ChatMessage>> send_file(ChatClient client, std::string room_id, std::string file_name,
                                                      std::string mime, std::string bytes) {
    if (auto room = client.room_by_id(room_id); !room) co_return room.error();
    co_await reinvite_dm_peer(client, room_id);
    auto uploaded = co_await upload(client, file_name, std::move(mime), std::move(bytes));
    if (!uploaded) co_return uploaded.error();
    // Uses the essence from the upload, so a type that could not be read has become the fallback
    // and is posted as "m.file".
    auto [msgtype, kind] = file_kind(uploaded->essence);
    json::Value content =
        matrix::media_content(msgtype, file_name, file_name, uploaded->url,
                              matrix::MediaInfo{.mimetype = uploaded->essence,
                                                .size = static_cast<std::int64_t>(uploaded->size)});
    co_return co_await post(client, room_id, std::move(content), std::move(kind), std::move(file_name), *uploaded, "");
}

// The source, name and type all come from the cache, so an event without a file there fails before
// any request is made.
boost::asio::awaitable<Result<MediaFile>> download_media(ChatClient client, std::string event_id, std::size_t cap) {
    auto file = client.cache().file_of(event_id);
    if (!file) co_return file.error();
    if (!*file) co_return CoreError::not_found("файл");
    // A row can exist before its media source, as between record_sent_message and set_media in
    // post; this is worth another try, unlike the not-found case above.
    if ((*file)->media.empty()) co_return CoreError::chat("файл ещё загружается — попробуйте через несколько секунд");
    auto stored = json::parse_strict((*file)->media);
    if (!stored) co_return stored.error();
    auto source = matrix::MediaSource::of_content(*stored);
    // The stored text may hold an encrypted file's key: it is never echoed.
    if (!source) co_return CoreError::json("у сообщения нет источника файла");
    // The caller's cap is handed to the client, which does the fetching; no size is checked here.
    auto fetched = co_await client.matrix().download(std::move(*source), cap);
    if (!fetched) co_return CoreError::chat(fetched.error().text());
    // Name and type are those recorded with the message, not anything the download reported.
    co_return MediaFile{std::move(fetched->bytes), std::move((*file)->file_name), std::move((*file)->mime)};
}

}  // namespace vrk::chat
