// Small judgements on letter text and senders made the way a person would:
// where the writer's own text ends and the quote begins, a short label for a
// recipient, the name word of a greeting, and which frequent senders are
// people rather than robots. Pure functions; none touches the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrk::mail {

// Steps over the lines of a letter's text (split at line feeds), yielding each
// trimmed, until the first line that opens quoted or forwarded text: a line
// starting with ">", an "original message"/"forwarded message" rule, a "From:"
// or "От:" header, or a short line ending in "wrote:"/"пишет:". Nothing after it.
class QuoteCutLine {
public:
    explicit QuoteCutLine(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next();

private:
    std::string_view rest_;
    bool stopped_ = false;
};

// A short label for one recipient: "вы" for one of the user's addresses
// (`user_addrs`, ASCII case ignored), else the display name as written, else
// the address lower-cased. An empty piece gives nothing.
std::optional<std::string> recipient_label(std::string_view recipient, std::span<const std::string> user_addrs);

// Whether a lower-cased word is one of the words greetings are made of
// ("добрый", "день", "hello" …), which are never a name.
bool is_greeting_word(std::string_view lowered);

// Whether the word's first character is an upper-case letter (any script).
bool starts_upper_case(std::string_view word);

// The first word of a greeting that can be a name: capitalised and not a
// greeting word ("Добрый", "день", "Hello" …). Each pair is (word, its
// lower-cased form); the word comes back as written.
std::optional<std::string> first_name_word(std::span<const std::pair<std::string, std::string>> words);

// One row of the briefing's top-sender query.
struct TopSender {
    std::string shown;    // the sender's name, or the address when the name is empty
    std::string address;  // lower-cased
    std::int64_t count = 0;
    bool operator==(const TopSender&) const = default;
};

// The rows that look like people (not bulk senders, no tracker, calendar or
// notification noise in the shown name), in order, at most `limit` of them.
std::vector<TopSender> top_sender_filter(std::span<const TopSender> rows, std::size_t limit);

}  // namespace vrk::mail
