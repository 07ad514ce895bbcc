// The files of chat messages as the front end gets them: pictures and
// recordings as data URLs, kept on disk under the local data folder once
// fetched so they show again without the server, and any file written to disk
// and opened, or saved to Downloads and shown there. Fetching the bytes is the
// chat client's; the folders and the desktop calls are the letter files' too.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// A file name made of the event id's ASCII letters and digits, at most `limit`.
std::string event_file_key(std::string_view event_id, std::size_t limit);

// What a kind of shown media differs in.
struct MediaFamily {
    std::string_view folder;     // under the local data folder
    std::size_t largest = 0;     // bytes accepted from the server
    std::string_view too_large;  // the chat error for a larger file
    bool picture = false;        // answered as an image type whatever was stored
};

inline constexpr MediaFamily kChatImages{"chat-images", 26'214'400, "картинка больше 25 МБ — откройте её файлом", true};
inline constexpr MediaFamily kChatMedia{"chat-media", 52'428'800, "запись больше 50 МБ — откройте её файлом", false};

// The message's file as a data URL: from the family's disk cache when both of
// its files are there, else fetched (the mailbox must be connected), refused
// over the family's size, and kept.
boost::asio::awaitable<Result<std::string>> chat_media_data_url(const shell::AppHandle& app, ChatState& cs,
                                                                std::string account_id, std::string event_id,
                                                                const MediaFamily& family);

// Fetches the message's file and writes it: saved under a free name in
// Downloads and shown there, or written over an earlier copy in the message's
// own folder under "chat-files" and opened (a program or script is only
// shown, never run). The path written.
boost::asio::awaitable<Result<std::string>> open_chat_file(const shell::AppHandle& app, ChatState& cs,
                                                           std::string account_id, std::string event_id, bool save);

}  // namespace vrk::chats
