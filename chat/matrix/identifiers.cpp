// Identifier checks. Room and event ids are opaque after their sigil; only
// what would break a request (control bytes, NUL) is refused there. User ids
// have their form checked by the chat side's one user-id check.
#include "chat/matrix/identifiers.hpp"

#include "chat/auth/user_id_form.hpp"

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
    if (id.size() > kMaxIdBytes) return std::string("identifier exceeds 255 bytes");
    if (has_control(id)) return std::string(kBadCharacters);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> room_id_fault(std::string_view id) { return sigil_fault(id, '!'); }

std::optional<std::string> event_id_fault(std::string_view id) { return sigil_fault(id, '$'); }

std::optional<std::string> user_id_fault(std::string_view id) {
    auto checked = check_user_id(id);
    if (checked) return std::nullopt;
    return checked.error().detail();
}

}  // namespace vrk::chat::matrix
