/*
 * Turns rows of the Telegram cache into chat lists and plain text for prompts. The functions that
 * take no cache fetch a strong reference from the slot and hand it to their counterparts that take
 * one, so the cache stays alive for the whole call. For text by e-mail, control runs from address
 * to person, to confirmed link, to chat, to its lines, and ends in one transcript per chat. A
 * failed read and an empty one are treated alike: that piece is skipped and the rest goes on.
 */
#include "core/telegram/chat_context.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <unordered_set>

#include "core/persons/person_cards.hpp"
#include "core/persons/person_links.hpp"
#include "core/telegram/media_label.hpp"
#include "core/text/unicode.hpp"

namespace vrk::telegram {

namespace {

constexpr std::int64_t kContextMessages = 20;
// The title Telegram gives the user's chat with themselves.
constexpr std::string_view kSavedMessages = "Избранное";
constexpr std::size_t kContextChars = 3000;

// Held weakly: the Telegram state owns the cache for the application's life,
// and a set-up that is torn down (as in tests) closes its file.
struct Slot {
    std::mutex mu;
    std::weak_ptr<TgStore> cache;
};
// A function-local static is built on first use, and the language makes that first use safe across
// threads.
Slot& slot() {
    static Slot held;
    return held;
}

// Each mark ends in a space, because tg_chat_lines puts the message text directly behind it.
std::string media_mark(const TgMessage& m) {
    const bool heard = !m.transcript.empty();
    if (m.kind == "text") return {};
    if (m.kind == "voice") return heard ? "[голосовое, расшифровка] " + m.transcript + " " : "[голосовое сообщение] ";
    if (m.kind == "videonote")
        return heard ? "[видеосообщение, расшифровка] " + m.transcript + " " : "[видеосообщение] ";
    if (m.kind == "photo" || m.kind == "image") return "[фото] ";
    if (m.kind == "sticker") return "[стикер] ";
    // Only the kind is copied, so the label comes back without text or file name. Passing the
    // message itself would show its text twice, as tg_chat_lines appends it too. A file named
    // a.pdf gives "[файл «a.pdf»] ".
    TgMessage bare;
    bare.kind = m.kind;
    const std::string file = m.file.empty() ? std::string() : " «" + m.file + "»";
    return "[" + text::to_lower(tg_media_label(bare)) + file + "] ";
}

// An optional sign and decimal digits within the signed 64-bit range.
std::optional<std::int64_t> chat_id_of(std::string_view key) {
    // from_chars reads a minus but no plus, so the plus is taken off first. Without the second
    // test "+-5" would then pass as -5.
    if (key.starts_with('+')) {
        key.remove_prefix(1);
        if (key.starts_with('-')) return std::nullopt;
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    // The whole key must be consumed: "12a" stops early and is refused, and a number beyond 64
    // bits comes back as an error.
    if (error != std::errc() || end != key.data() + key.size() || key.empty() || key == "-") return std::nullopt;
    return id;
}

}  // namespace

void set_context_store(std::shared_ptr<TgStore> cache) {
    std::lock_guard lock(slot().mu);
    slot().cache = std::move(cache);
}

std::shared_ptr<TgStore> context_store() {
    std::lock_guard lock(slot().mu);
    // Gives null once the owner has let go; otherwise the returned pointer keeps the store alive
    // while the caller reads.
    return slot().cache.lock();
}

std::vector<TgContextChat> enabled_chats_for_context(TgStore& cache, std::size_t limit) {
    auto chats = cache.enabled_chats(false);
    std::vector<TgContextChat> out;
    if (!chats) return out;
    for (auto& c : *chats)
        if (c.unread > 0 && !c.last_out && c.analyze && c.title != kSavedMessages)
            out.push_back({c.id, std::move(c.title), std::move(c.kind), c.unread, std::move(c.last_text), c.last_ts});
    // Stable, so that a pinned chat stays ahead of others with the same time.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.last_ts > b.last_ts; });
    // Cut only after filtering and sorting, so that the limit keeps the newest matching chats.
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::vector<TgContextChat> tg_enabled_chats_for_context(std::size_t limit) {
    const auto cache = context_store();
    return cache ? enabled_chats_for_context(*cache, limit) : std::vector<TgContextChat>();
}

std::string tg_speaker_name(TgStore& cache, const std::optional<TgChat>& chat, const TgMessage& message) {
    if (message.out) return "Вы";
    if (!message.sender.empty()) return message.sender;
    if (chat && (chat->kind == "user" || chat->kind == "bot")) return chat->title;
    // Two layers are tested: whether the read succeeded, then whether a chat was found. Either
    // miss falls through to the general word.
    if (message.sender_id > 0)
        if (auto own = cache.chat(message.sender_id); own && *own) return (*own)->title;
    return "Участник";
}

std::vector<chat::ChatLine> tg_chat_lines(TgStore& cache, std::int64_t chat_id, std::int64_t limit) {
    auto read_chat = cache.chat(chat_id);
    // A failed chat read costs only the speaker's fallback title; the messages are still shown.
    const std::optional<TgChat> chat = read_chat ? *read_chat : std::nullopt;
    auto messages = cache.messages_before(chat_id, 0, limit);
    std::vector<chat::ChatLine> lines;
    if (!messages) return lines;
    for (const auto& m : *messages) {
        std::string line = media_mark(m) + m.text;
        // Media kinds with a mark survive without a caption; a plain text message of white space
        // alone is dropped here.
        if (text::trim(line).empty()) continue;
        // Stored times are seconds, and the factor makes them milliseconds.
        lines.push_back({tg_speaker_name(cache, chat, m), std::move(line), m.ts * 1000, m.out});
    }
    return lines;
}

std::string chat_text_for_context(TgStore& cache, store::Store& store, const std::vector<std::string>& emails) {
    std::unordered_set<std::int64_t> seen;
    std::string out;
    for (const auto& email : emails) {
        auto person = persons::person_by_email(store, email);
        // The person is marked as seen before the links are read, so a second address of the same
        // person adds nothing, even when that read fails.
        if (!person || !*person || !seen.insert((*person)->id).second) continue;
        auto links = persons::person_links_of(store, (*person)->id);
        if (!links) continue;
        for (const auto& link : *links) {
            if (link.kind != "tg" || !link.confirmed) continue;
            const auto chat_id = chat_id_of(link.key);
            if (!chat_id) continue;
            auto chat = cache.chat(*chat_id);
            if (!chat || !*chat || !(*chat)->analyze) continue;
            const auto lines = tg_chat_lines(cache, *chat_id, kContextMessages);
            if (lines.empty()) continue;
            if (!out.empty()) out += "\n\n";
            // The character limit is passed for each chat separately, so the whole text grows with
            // the number of linked chats.
            out += "Telegram с «" + (*person)->name + "»:\n" + chat::chat_transcript_lines(lines, kContextChars);
        }
    }
    return out;
}

std::string tg_chat_text_for_context(store::Store& store, const std::vector<std::string>& emails) {
    const auto cache = context_store();
    return cache ? chat_text_for_context(*cache, store, emails) : std::string();
}

}  // namespace vrk::telegram
