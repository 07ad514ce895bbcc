/*
 * Writes a message as one flat JSON object and turns a packed waveform into text. The key names
 * and their order are fixed here by hand, so a field added to the struct appears in the output
 * only when it is added here as well.
 */
#include "core/telegram/tg_message.hpp"

#include "core/json/writer.hpp"

namespace vrk::telegram {

std::string TgMessage::serialize() const { return json::to_json_text(*this); }

void write_json(json::Writer& w, const TgMessage& m) {
    w.begin_object()
        .field("chatId", m.chat_id)
        .field("id", m.id)
        .field("ts", m.ts)
        .field("out", m.out)
        .field("senderId", m.sender_id)
        .field("sender", m.sender)
        .field("text", m.text)
        .field("kind", m.kind)
        .field("file", m.file)
        .field("replyTo", m.reply_to)
        .field("edited", m.edited)
        .field("size", m.size)
        .field("mime", m.mime)
        .field("dur", m.dur)
        .field("wave", m.wave)
        .field("local", m.local)
        .field("reactions", m.reactions)
        .field("quote", m.quote)
        .field("entities", m.entities)
        .field("poll", m.poll)
        .field("web", m.web)
        .field("transcript", m.transcript)
        .field("markup", m.markup)
        .field("topic", m.topic);
    if (m.sender_photo != 0) w.field("senderPhoto", m.sender_photo);
    w.end_object();
}

std::string waveform_text(std::string_view packed) {
    static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuv";
    // Rounds down: 2 bytes hold 16 bits, thus 3 samples with 1 bit left over.
    const std::size_t samples = packed.size() * 8 / 5;
    std::string out;
    out.reserve(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t bit = i * 5;
        const std::size_t byte = bit / 8;
        unsigned value = static_cast<unsigned char>(packed[byte]);
        // A sample may straddle two bytes, so the next byte is joined above the current one; the
        // last byte has none. Bytes E1 03 give "1v0": the second sample starts at bit 5 and takes
        // 3 bits from the first byte and 2 from the second.
        if (byte + 1 < packed.size()) value |= static_cast<unsigned>(static_cast<unsigned char>(packed[byte + 1])) << 8;
        out.push_back(kDigits[(value >> (bit % 8)) & 0x1F]);
    }
    return out;
}

}  // namespace vrk::telegram
