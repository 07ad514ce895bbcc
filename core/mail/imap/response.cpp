#include "core/mail/imap/response.hpp"

#include <charconv>

namespace vrk::mail::imap {

bool Value::is_atom(std::string_view word) const {
    if (kind != Kind::Atom || text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(word[i])) return false;
    }
    return true;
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
