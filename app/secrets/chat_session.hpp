// A mailbox's signed-in session with the organisation's chat server, kept in
// the vault under "chat:session:" and the account identifier so that the
// mailbox's chats reconnect after a restart without a new sign-in.
// Signing in and restoring the connection belong to the chat connection code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::secrets {

// The chat client library's sign-in session, kept whole.
struct MatrixSession {
    static constexpr std::string_view kDecodingName = "MatrixSession";
    std::string user_id;  // a valid Matrix user identifier ("@name:server")
    std::string device_id;
    std::string access_token;                  // a secret
    std::optional<std::string> refresh_token;  // a secret

    void read(json::RecordReader& r);
    bool operator==(const MatrixSession&) const = default;
};

struct ChatSession {
    static constexpr std::string_view kDecodingName = "ChatSession";
    std::string homeserver;
    std::string email;
    std::string passphrase;  // a secret: opens the mailbox's encrypted chat store
    MatrixSession session;
    std::string service;
    std::string account_id;
    std::vector<std::string> internal_domains;
    std::string org;

    void read(json::RecordReader& r);
    bool operator==(const ChatSession&) const = default;
};

// Whether the text is a Matrix user identifier: "@", a local part of printable
// ASCII without ":", ":", and a server name (host name, IPv4 or [IPv6], an
// optional port); 255 bytes at most.
bool is_matrix_user_id(std::string_view text);

std::string chat_session_json(const ChatSession& session);
Result<ChatSession> read_chat_session(std::string_view text);

Result<std::optional<ChatSession>> vault_get_chat_session(Vault& vault, const std::string& key);
Status vault_put_chat_session(Vault& vault, const std::string& key, const ChatSession& session);

}  // namespace vrk::secrets
