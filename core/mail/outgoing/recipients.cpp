/*
 * Splits a typed recipient text at every comma and semicolon, checks each trimmed piece by hand
 * and lets GMime read the pieces that pass. refuse_reason looks at brackets and quotes first, then
 * gives the part before the last "@" to valid_user and the rest to valid_domain. parse_mailbox
 * runs it before GMime sees the piece and takes name and address from GMime's answer. The first
 * refusal ends the whole parse, so the caller gets either every mailbox or one error that names
 * the piece.
 */
#include "core/mail/outgoing/recipients.hpp"

#include <gmime/gmime.h>

#include <optional>

#include "core/mail/gmime_objects.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr const char* kMissingParts = "Missing domain or user";
constexpr const char* kUnbalanced = "Unbalanced angle bracket";
constexpr const char* kInvalidUser = "Invalid email user";
constexpr const char* kInvalidDomain = "Invalid email domain";
constexpr const char* kInvalidInput = "Invalid input";

bool is_ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// RFC 5322 atext, with any non-ASCII byte allowed as in internationalised addresses.
bool is_atext(unsigned char c) {
    if (c >= 0x80 || is_ascii_alnum(c)) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_user(std::string_view user) {
    // The quoted form needs two quotes: a lone '"' falls through to the loop below and is refused
    // there, while '""' has an empty inside and passes.
    if (user.size() >= 2 && user.front() == '"' && user.back() == '"') {
        std::string_view inner = user.substr(1, user.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i) {
            const auto c = static_cast<unsigned char>(inner[i]);
            if (c == '\\') {
                // A backslash takes the next byte with it unchecked. As the last inner byte it
                // would escape the closing quote, so "ab\" is refused.
                if (++i == inner.size()) return false;
            } else if (c == '"' || c < 0x20 || c == 0x7F) {
                return false;
            }
        }
        return true;
    }
    bool after_dot = true;  // a dot may neither lead, follow a dot, nor end
    for (char ch : user) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
            if (after_dot) return false;
            after_dot = true;
        } else if (is_atext(c)) {
            after_dot = false;
        } else {
            return false;
        }
    }
    // Still true for an empty user and after a final dot: "a." is refused, "a.b" passes.
    return !after_dot;
}

bool valid_domain(std::string_view domain) {
    if (domain.size() >= 2 && domain.front() == '[' && domain.back() == ']') {
        std::string_view literal = domain.substr(1, domain.size() - 2);
        if (literal.empty()) return false;
        for (char ch : literal) {
            const auto c = static_cast<unsigned char>(ch);
            if (!is_ascii_alnum(c) && c != '.' && c != ':') return false;
        }
        return true;
    }
    size_t start = 0;
    for (;;) {
        const size_t dot = domain.find('.', start);
        std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Empty labels cover a leading, doubled or final dot. For "x.ru." the last start equals
        // the size, which substr accepts, and the label is empty. A single label without a dot
        // passes.
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        for (char ch : label) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80 && !is_ascii_alnum(c) && c != '-') return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Checks the brackets and the address inside them (or the whole piece when it
// has none); answers why it is no mailbox, or nothing.
std::optional<const char*> refuse_reason(std::string_view piece) {
    size_t open = std::string_view::npos, close = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (quoted) {
            // Skipping the escaped byte keeps \" from ending the quoted part, inside which angle
            // brackets do not count.
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            // "<a<b" opens twice without closing and is unbalanced; "<a> <b" closed the first
            // pair, so it is invalid input instead.
            if (open != std::string_view::npos) return close == std::string_view::npos ? kUnbalanced : kInvalidInput;
            open = i;
        } else if (c == '>') {
            if (open == std::string_view::npos || close != std::string_view::npos) return kUnbalanced;
            close = i;
        }
    }
    if (open != std::string_view::npos && close == std::string_view::npos) return kUnbalanced;
    if (quoted) return kInvalidInput;

    std::string_view address = piece;
    if (open != std::string_view::npos) {
        // Text may stand before the brackets as the display name, but only white space may follow
        // them.
        if (!text::trim(piece.substr(close + 1)).empty()) return kInvalidInput;
        address = text::trim(piece.substr(open + 1, close - open - 1));
    }
    // The last "@" splits, since a quoted user may hold one: "a@b"@x.ru has the user "a@b" with
    // its quotes.
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return kMissingParts;
    if (!valid_user(address.substr(0, at))) return kInvalidUser;
    if (!valid_domain(address.substr(at + 1))) return kInvalidDomain;
    return std::nullopt;
}

// The builder's reading of one piece that passed the checks above.
Result<Mailbox> parse_mailbox(std::string_view piece) {
    if (auto reason = refuse_reason(piece)) return CoreError::parse(*reason);
    ensure_gmime();
    // GMime reads up to a terminating zero, which a view into the longer list does not have.
    const std::string owned(piece);
    InternetAddressList* list = internet_address_list_parse(nullptr, owned.c_str());
    std::optional<Mailbox> mailbox;
    // Exactly one plain mailbox is accepted; an address group or a second address ends as
    // kInvalidInput.
    if (list && internet_address_list_length(list) == 1) {
        InternetAddress* address = internet_address_list_get_address(list, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* name = internet_address_get_name(address);
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            if (addr && *addr) mailbox = Mailbox{name ? name : "", addr};
        }
    }
    // The strings were copied into the mailbox above, because name and addr belong to the list and
    // go with it. The address itself is borrowed and needs no release.
    if (list) g_object_unref(list);
    if (!mailbox) return CoreError::parse(kInvalidInput);
    return std::move(*mailbox);
}

}  // namespace

Result<std::vector<Mailbox>> parse_address_list(std::string_view text) {
    std::vector<Mailbox> mailboxes;
    size_t start = 0;
    // When no separator is left, end is the text size and start becomes size + 1, which ends the
    // loop. An empty text makes one pass with an empty piece and gives an empty list.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of(",;", start), text.size());
        const std::string_view piece = text::trim(text.substr(start, end - start));
        // Moved on before the empty check, or the continue would read the same piece forever.
        start = end + 1;
        if (piece.empty()) continue;
        auto mailbox = parse_mailbox(piece);
        if (!mailbox)
            return CoreError::parse("адрес «" + std::string(piece) + "»: " + mailbox.error().detail());
        mailboxes.push_back(std::move(*mailbox));
    }
    return mailboxes;
}

}  // namespace vrk::mail
