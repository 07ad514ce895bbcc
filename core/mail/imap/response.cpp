#include "core/mail/imap/response.hpp"

#include <charconv>

#include "core/text/ascii_case.hpp"

namespace vrk::mail::imap {

bool Value::is_atom(std::string_view word) const {
    return kind == Kind::Atom && text::equal_ignoring_ascii_case(text, word);
}

std::optional<std::uint32_t> Value::number() const {
    if ((kind != Kind::Atom && kind != Kind::String) || text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string_view> Value::string_like() const {
    if (kind != Kind::Atom && kind != Kind::String) return std::nullopt;
    return std::string_view(text);
}

}  // namespace vrk::mail::imap
