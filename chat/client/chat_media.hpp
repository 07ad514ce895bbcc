// Chat media: uploading the user's files, voice messages and round video notes
// and posting them into a room, and fetching the content of a cached message's
// file. The contents' shapes are sent_contents; reading them back when they
// arrive is the event conversion's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string>

#include "chat/client/chat_client.hpp"
#include "core/chat/chat_message.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// A voice message (`kind` exactly "voice") or else a round video note, with
// the front end's metadata (duration, waveform, w, h, shape) stored as given.
// The upload carries the whole media type, the message its essence; a type
// that is no media type goes as "application/octet-stream". A failed upload is
// "файл не загрузился: " and the server's text (its size limit among them);
// nothing is sent then.
boost::asio::awaitable<Result<ChatMessage>> send_media(ChatClient client, std::string room_id, std::string file_name,
                                                       std::string mime, std::string bytes, std::string kind,
                                                       json::Value meta);

// An ordinary file: a picture, video or sound by its media type, any other as
// a file. Fails as send_media does.
boost::asio::awaitable<Result<ChatMessage>> send_file(ChatClient client, std::string room_id, std::string file_name,
                                                      std::string mime, std::string bytes);

struct MediaFile {
    std::string bytes;
    std::string file_name;  // as cached
    std::string mime;       // as cached
};

// The content of a cached message's file. Not cached: not-found "файл"; its
// source not stored yet: "файл ещё загружается — попробуйте через несколько
// секунд"; a file larger than `cap` fails without being read on.
boost::asio::awaitable<Result<MediaFile>> download_media(ChatClient client, std::string event_id,
                                                         std::size_t cap = matrix::kDefaultMediaCap);

}  // namespace vrk::chat
