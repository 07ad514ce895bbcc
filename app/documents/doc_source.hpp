// Where a document the user works on came from, as the page names it: a
// letter's attachment, a chat or Telegram message's file, or bytes the page
// holds itself; and the conversation around it. Fetching the document is
// message_document.hpp; turning the conversation into prompt text is
// document_material.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/record_reader.hpp"

namespace vrk::doc_assistant {

// Every key optional; absent and null mean the same.
struct DocSrc {
    static constexpr std::string_view kDecodingName = "DocSrc";

    std::optional<std::int64_t> message_id;  // the stored letter carrying it
    std::optional<std::uint64_t> index;      // 0-based among that letter's attachment parts
    std::optional<std::string> chat_account;
    std::optional<std::string> chat_room;
    std::optional<std::string> event_id;
    std::optional<std::int64_t> tg_chat;
    std::optional<std::int64_t> tg_id;
    std::optional<std::string> name;  // the file name of inline data
    std::optional<std::string> data;  // standard Base64 of a document the page holds

    void read(json::RecordReader& r) {
        r.optional("messageId", message_id)
            .optional("index", index)
            .optional("chatAccount", chat_account)
            .optional("chatRoom", chat_room)
            .optional("eventId", event_id)
            .optional("tgChat", tg_chat)
            .optional("tgId", tg_id)
            .optional("name", name)
            .optional("data", data);
    }
};

struct MailOrigin {
    std::int64_t message = 0;
    bool operator==(const MailOrigin&) const = default;
};
struct ChatOrigin {
    std::string account;
    std::string room;
    bool operator==(const ChatOrigin&) const = default;
};
struct TelegramOrigin {
    std::int64_t chat = 0;
    bool operator==(const TelegramOrigin&) const = default;
};
// The conversation the document arrived in; monostate: none known.
using DocOrigin = std::variant<std::monostate, MailOrigin, ChatOrigin, TelegramOrigin>;

// First match wins: a chat room (account and room both given), a Telegram
// chat, a letter, none. The file keys play no part.
DocOrigin origin_of(const DocSrc& src);

}  // namespace vrk::doc_assistant
