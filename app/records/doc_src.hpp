// DocSrc: which document a document command works on: a stored letter's
// attachment, a file sent by the front end, a chat file or a Telegram file.
// Only read; which combinations a command accepts is that command's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/record_reader.hpp"

namespace vrk::records {

struct DocSrc {
    static constexpr std::string_view kDecodingName = "DocSrc";

    std::optional<std::int64_t> message_id;
    std::optional<json::Index> index;  // an attachment of `message_id`
    std::optional<std::string> name;
    std::optional<std::string> data;  // the file as the front end sent it
    std::optional<std::string> chat_account;
    std::optional<std::string> chat_room;
    std::optional<std::string> event_id;  // the chat message carrying the file
    std::optional<std::int64_t> tg_chat;
    std::optional<std::int64_t> tg_id;  // the Telegram message carrying the file

    void read(json::RecordReader& r);
    bool operator==(const DocSrc&) const = default;
};

}  // namespace vrk::records
