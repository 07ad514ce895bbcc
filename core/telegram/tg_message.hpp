// TgMessage: one message of the user's Telegram account as the back end hands
// it to the front end (command answers and the "tg-message" event). It is only
// written, never read back; reading Telegram's own objects is the client's job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrk::json {
class Writer;
}

namespace vrk::telegram {

// Texts a message does not have are empty and numbers 0, as in its stored row.
struct TgMessage {
    std::int64_t chat_id = 0;
    std::int64_t id = 0;
    std::int64_t ts = 0;
    bool out = false;
    std::int64_t sender_id = 0;
    std::string sender;
    std::string text;
    std::string kind;  // "text", "photo", "voice", "file", … "other"
    std::string file;
    std::int64_t reply_to = 0;
    bool edited = false;
    std::int64_t size = 0;
    std::string mime;
    std::int64_t dur = 0;
    std::string wave;  // see waveform_text
    bool local = false;
    // JSON texts in the client's own forms, carried as strings, not nested JSON.
    std::string reactions;
    std::string quote;
    std::string entities;
    std::string poll;
    std::string web;
    std::string transcript;
    std::string markup;
    std::int64_t topic = 0;
    std::int64_t sender_photo = 0;  // 0: the key is left out

    // Compact JSON text, keys in declared order.
    std::string serialize() const;

    bool operator==(const TgMessage&) const = default;
};

void write_json(json::Writer& w, const TgMessage& message);

// A voice message's waveform as the record carries it: Telegram packs 5-bit
// samples from the least significant bit upwards; each sample becomes one of
// "0123456789abcdefghijklmnopqrstuv". Bits left over after the last whole
// sample are dropped.
std::string waveform_text(std::string_view packed);

}  // namespace vrk::telegram
