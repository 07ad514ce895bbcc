/*
 * Converts a chat session between its record and the JSON text kept in the vault, and checks the
 * Matrix user id on the way in. Reading goes through the read methods, where UserIdText routes
 * user_id to is_matrix_user_id; writing goes through chat_session_json. The two directions spell
 * the keys separately, so a renamed key must change in both.
 */
#include "app/secrets/chat_session.hpp"

#include <cctype>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::secrets {
namespace {

// A user id held in the record: a text that must pass `is_matrix_user_id`.
struct UserIdText {
    std::string* target = nullptr;
};

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Splits off the port, then checks host and port apart. "[::1]:8448" has its bracket at index 4,
// so the port starts at index 6; "example.org:8448" is cut at the colon at index 11.
bool is_server_name(std::string_view name) {
    std::string_view host = name;
    std::string_view port;
    if (name.starts_with('[')) {
        const auto close = name.find(']');
        // close == 1 means "[]", brackets with no address inside.
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : name.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        host = name.substr(0, close + 1);
        if (close + 1 < name.size()) {
            if (name[close + 1] != ':') return false;
            port = name.substr(close + 2);
            if (port.empty()) return false;
        }
    } else {
        // Cuts at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves
        // ":1" as the port, which is not all digits.
        const auto colon = name.find(':');
        if (colon != std::string_view::npos) {
            host = name.substr(0, colon);
            port = name.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host)
            if (!is_host_char(c)) return false;
    }
    // An absent port is an empty view and passes both tests, which is why a colon with nothing
    // after it is refused in the branches above.
    if (port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

// The text is stored in the target before it is checked, so after a failure the target may hold
// the refused id.
bool read_value(const json::Value& v, UserIdText& out, std::string& error) {
    if (!json::read_value(v, *out.target, error)) return false;
    if (!is_matrix_user_id(*out.target)) {
        error = "invalid value: string \"" + *out.target + "\", expected a Matrix user ID";
        return false;
    }
    return true;
}

}  // namespace

bool is_matrix_user_id(std::string_view text) {
    if (text.size() > 255 || !text.starts_with('@')) return false;
    const auto colon = text.find(':');
    // The first colon ends the local part, so a later one can only belong to the server name. In
    // "@ivan:example.org" it is at index 5; at index 1 the local part would be empty.
    if (colon == std::string_view::npos || colon == 1) return false;
    for (char c : text.substr(1, colon - 1))
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
    return is_server_name(text.substr(colon + 1));
}

void MatrixSession::read(json::RecordReader& r) {
    // Points at user_id, so the checked text lands in the record itself.
    UserIdText user{&user_id};
    r.required("user_id", user)
        .required("device_id", device_id)
        .required("access_token", access_token)
        .optional("refresh_token", refresh_token);
}

void ChatSession::read(json::RecordReader& r) {
    r.required("homeserver", homeserver)
        .required("email", email)
        .required("passphrase", passphrase)
        .required("session", session)
        .required("service", service)
        .required("account_id", account_id)
        .required("internal_domains", internal_domains)
        .defaulted("org", org);
}

std::string chat_session_json(const ChatSession& s) {
    json::Writer w;
    w.begin_object()
        .field("homeserver", s.homeserver)
        .field("email", s.email)
        .field("passphrase", s.passphrase)
        .key("session")
        .begin_object()
        .field("user_id", s.session.user_id)
        .field("device_id", s.session.device_id)
        .field("access_token", s.session.access_token);
    // The key is left out, not written as null, when there is no refresh token.
    if (s.session.refresh_token) w.field("refresh_token", *s.session.refresh_token);
    w.end_object()
        .field("service", s.service)
        .field("account_id", s.account_id)
        .field("internal_domains", s.internal_domains)
        .field("org", s.org)
        .end_object();
    return w.take();
}

Result<ChatSession> read_chat_session(std::string_view text) { return json::read_record<ChatSession>(text); }

Result<std::optional<ChatSession>> vault_get_chat_session(Vault& vault, const std::string& key) {
    return vault.get<ChatSession>(key);
}

// The key is used as given; the caller supplies the "chat:session:" prefix.
Status vault_put_chat_session(Vault& vault, const std::string& key, const ChatSession& session) {
    return vault.put_text(key, chat_session_json(session));
}

}  // namespace vrk::secrets
