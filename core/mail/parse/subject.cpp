#include "core/mail/parse/subject.hpp"

#include <array>

#include "core/mail/parse/white_space_words.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Tested once each per round, in this order, so "fw: fwd:" goes in one round.
constexpr std::array<std::string_view, 9> kPrefixes = {
    "re:", "re :", "fw:", "fwd:", "отв:", "ответ:", "пересл:", "aw:", "wg:",
};

// A counter written by some clients between "re" and the colon ("re[3]:", "re(12):")
// is short; a colon further back belongs to the subject itself.
constexpr std::size_t kLastCounterColon = 7;

std::string one_round(std::string_view text) {
    for (std::string_view prefix : kPrefixes) {
        if (text.starts_with(prefix)) text = text::trim_start(text.substr(prefix.size()));
    }
    if (text.size() >= 3 && (text.starts_with("re[") || text.starts_with("re("))) {
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos && colon <= kLastCounterColon) {
            text = text::trim_start(text.substr(colon + 1));
        }
    }
    return std::string(text);
}

}  // namespace

std::string strip_reply_prefixes(std::string_view subject) {
    std::string text = text::to_lower(text::trim(subject));
    for (;;) {
        std::string next = one_round(text);
        if (next == text) break;
        text = std::move(next);
    }
    std::string joined;
    for (std::string_view word : split_at_white_space(text)) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

}  // namespace vrk::mail
