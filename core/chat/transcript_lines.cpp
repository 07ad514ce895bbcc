/*
 * Builds prompt text from chat lines in two passes: from the newest back until the budget is
 * spent, then over the kept lines in reverse to restore their order.
 */
#include "core/chat/transcript_lines.hpp"

#include <ctime>

#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {

namespace {

// One message never takes over the prompt.
constexpr std::size_t kLineTextChars = 1500;

// Empty for a time the calendar cannot show.
std::string local_stamp(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char buffer[32];
    const std::size_t written = std::strftime(buffer, sizeof buffer, "%d.%m %H:%M", &local);
    return std::string(buffer, written);
}

std::string formatted(const ChatLine& line) {
    // The pair "\r\n" is replaced first so that it becomes one space; the other order would leave
    // the "\r" behind.
    const std::string text = text::replace_all(text::replace_all(line.text, "\r\n", " "), "\n", " ");
    return "[" + local_stamp(line.ts) + "] " + line.who + (line.mine ? " (вы)" : "") + ": " +
           std::string(text::prefix_chars(text, kLineTextChars));
}

}  // namespace

std::string chat_transcript_lines(const std::vector<ChatLine>& lines, std::size_t budget) {
    std::vector<std::string> kept;
    std::size_t used = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string line = formatted(*it);
        const std::size_t cost = text::char_count(line) + 1;
        // Stopping at the first line that does not fit leaves no gaps in the talk. With a budget
        // of 50 and lines of 20 characters, two cost 42 and a third would make 63. The first line
        // passes whatever its length.
        if (!kept.empty() && used + cost > budget) break;
        used += cost;
        kept.push_back(std::move(line));
    }
    std::string out;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (!out.empty()) out += '\n';
        out += *it;
    }
    return out;
}

}  // namespace vrk::chat
