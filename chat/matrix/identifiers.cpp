// Identifier checks. Room and event ids are opaque after their sigil; only
// what would break a request (control bytes, NUL) is refused there. User ids
// are held to the historical user-id grammar, which every server accepts.
#include "chat/matrix/identifiers.hpp"

namespace vrk::chat::matrix {
namespace {

// Ids longer than this are refused by servers anyway.
constexpr std::size_t kMaxIdBytes = 255;

bool has_control(std::string_view id) {
    for (const char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::optional<std::string> sigil_fault(std::string_view id, char sigil) {
    if (id.empty() || id.front() != sigil) return std::string(kBadSigil);
    if (id.size() > kMaxIdBytes) return std::string("identifier is too long");
    if (has_control(id)) return std::string(kBadCharacters);
    return std::nullopt;
}

bool is_user_local_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '=' || c == '-' || c == '/' || c == '+';
}

}  // namespace

std::optional<std::string> room_id_fault(std::string_view id) { return sigil_fault(id, '!'); }

std::optional<std::string> event_id_fault(std::string_view id) { return sigil_fault(id, '$'); }

std::optional<std::string> user_id_fault(std::string_view id) {
    if (auto fault = sigil_fault(id, '@')) return fault;
    const auto colon = id.find(':');
    if (colon == std::string_view::npos) return std::string("missing server name");
    if (colon == 1) return std::string("localpart is empty");
    if (colon + 1 == id.size()) return std::string("server name is empty");
    for (const char c : id.substr(1, colon - 1))
        if (!is_user_local_char(c)) return std::string(kBadCharacters);
    for (const char c : id.substr(colon + 1))
        if (c == ' ' || c == '/' || c == '?' || c == '#') return std::string(kBadCharacters);
    return std::nullopt;
}

}  // namespace vrk::chat::matrix
