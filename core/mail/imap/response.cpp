/*
 * Reads the text of parsed values as words, numbers or strings, and adds up what a response
 * occupies so that a caller can bound what it keeps: held_size starts from the record and its
 * texts, then add_values walks both value trees into the same total.
 */
#include "core/mail/imap/response.hpp"

#include <charconv>

#include "core/text/ascii_case.hpp"

namespace vrk::mail::imap {
namespace {

void add_values(const std::vector<Value>& values, HeldSize& size) {
    for (const auto& value : values) {
        ++size.values;
        size.bytes += value.text.size();
        add_values(value.items, size);
    }
}

}  // namespace

bool Value::is_atom(std::string_view word) const {
    return kind == Kind::Atom && text::equal_ignoring_ascii_case(text, word);
}

std::optional<std::uint32_t> Value::number() const {
    if ((kind != Kind::Atom && kind != Kind::String) || text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12a" is refused here, as is
    // 4294967296, which overflows 32 bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string_view> Value::string_like() const {
    if (kind != Kind::Atom && kind != Kind::String) return std::nullopt;
    return std::string_view(text);
}

HeldSize held_size(const Response& response) {
    HeldSize size;
    size.bytes = sizeof(Response) + response.tag.size() + response.code.size() + response.text.size() +
                 response.written_text.size() + response.trace.size();
    add_values(response.code_values, size);
    add_values(response.data, size);
    return size;
}

}  // namespace vrk::mail::imap
