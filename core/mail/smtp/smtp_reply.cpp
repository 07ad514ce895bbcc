#include "core/mail/smtp/smtp_reply.hpp"

namespace vrk::mail::smtp {
namespace {

// A reply of more lines, or more bytes in all, than these is a server gone
// wrong: the longest real ones (an EHLO's extensions, a refusal's
// explanation) run to some tens of lines of under a hundred bytes. Without
// them a reply that never ends would grow until the step's deadline.
constexpr std::size_t kMaxReplyLines = 256;
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string Reply::text() const {
    std::string joined = std::to_string(code);
    for (const auto& line : lines) joined += " " + line;
    return joined;
}

Result<bool> add_reply_line(Reply& reply, std::string_view line) {
    if (reply.lines.size() == kMaxReplyLines)
        return CoreError::imap("ответ сервера длиннее " + std::to_string(kMaxReplyLines) + " строк");
    reply.bytes += line.size();
    if (reply.bytes > kMaxReplyBytes)
        return CoreError::imap("ответ сервера длиннее " + std::to_string(kMaxReplyBytes / 1024) + " КиБ");
    const bool well_formed = line.size() >= 3 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]) &&
                             (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!well_formed) return CoreError::imap("непонятный ответ сервера: " + std::string(line.substr(0, 200)));
    const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    if (reply.code != 0 && code != reply.code)
        return CoreError::imap("непонятный ответ сервера: " + std::string(line.substr(0, 200)));
    reply.code = code;
    reply.lines.emplace_back(line.size() > 4 ? line.substr(4) : std::string_view());
    return line.size() == 3 || line[3] == ' ';
}

std::set<std::string> ehlo_capabilities(const Reply& ehlo) {
    std::set<std::string> caps;
    for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
        std::string line = upper_ascii(ehlo.lines[i]);
        // Old servers write "AUTH=PLAIN LOGIN".
        if (line.starts_with("AUTH=")) line[4] = ' ';
        const std::size_t blank = line.find(' ');
        const std::string keyword = line.substr(0, blank);
        caps.insert(keyword);
        if (keyword == "AUTH" && blank != std::string::npos) {
            std::size_t pos = blank;
            while (pos < line.size()) {
                const std::size_t start = line.find_first_not_of(' ', pos);
                if (start == std::string::npos) break;
                const std::size_t end = line.find(' ', start);
                caps.insert("AUTH " + line.substr(start, end - start));
                pos = end == std::string::npos ? line.size() : end;
            }
        }
    }
    return caps;
}

}  // namespace vrk::mail::smtp
