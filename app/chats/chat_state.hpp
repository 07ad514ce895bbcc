// ChatState: the managed chat state chat commands receive as "cs": the data
// folder with the mailboxes' chat caches once opened, the chat list kept in
// "chats.json", where each mailbox's chats stand, the connection table of the
// connected mailboxes and the mailboxes with a connection attempt under way.
// Built once by set-up. Every part has a lock of its own, held for a short
// copy or update only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/chats/chat_box_status.hpp"
#include "app/chats/chat_connection.hpp"
#include "app/chats/chat_identity.hpp"
#include "app/chats/chat_mailboxes.hpp"
#include "core/chat/chats_file.hpp"
#include "core/error/result.hpp"

namespace vrk::chat {
class ChatStore;
}

namespace vrk::chats {

inline constexpr const char* kChatListFile = "chats.json";
inline constexpr const char* kChatCacheFolder = "chats";
inline constexpr const char* kMatrixStateFolder = "matrix";

// What names a mailbox's chat files: the id with every character but an
// ASCII letter, digit or "-" replaced by one "_".
std::string mailbox_file_key(std::string_view account_id);

// The file name of a mailbox's chat cache in the folder "chats": its file key
// and ".sqlite". The cache's "-wal" and "-shm" files lie beside it.
std::string chat_cache_file_name(std::string_view account_id);

// What every chat command answers for a mailbox whose chats are not connected.
inline constexpr const char* kChatsNotConnected = "чаты этого ящика не подключены — Настройки → «Чаты»";

class ChatState {
public:
    static constexpr std::string_view kManagedAs = "cs";

    // Creates the folder "chats" in the data folder (a failure is an I/O error
    // and nothing else happens) and reads "chats.json": a missing file gives
    // the defaults; one that cannot be read or is refused is set aside, kept
    // for a support request, and the defaults are used. `now_ms`: Unix ms.
    static Result<std::shared_ptr<ChatState>> load(const std::filesystem::path& data_folder, std::int64_t now_ms);
    static Result<std::shared_ptr<ChatState>> load(const std::filesystem::path& data_folder);

    ChatState(std::filesystem::path data_dir, chat::ChatsFile chat_list, std::int64_t built_at_ms)
        : data_dir_(std::move(data_dir)), built_at_ms_(built_at_ms), chat_list_(std::move(chat_list)) {}

    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::int64_t built_at_ms() const { return built_at_ms_; }

    // A copy of the chat list.
    chat::ChatsFile chat_list() const;
    // The organisation server's base address, empty when none is set.
    std::string server_url() const;

    // Writes the chat list to "chats.json", from a copy taken under the lock so
    // that no lock is held while writing. A failed write is dropped: the list in
    // memory keeps the change and the next save writes it.
    void save_chat_list() const;

    // Drops a mailbox from the chat list: its skip entry and its rooms among
    // the muted, pinned and favourite chats. Saving is the caller's.
    void forget_mailbox(std::string_view account_id);

    // Back to the defaults of a new device (nothing pinned, skipped, muted or
    // favourite; notifications on, transcription off) and saved; the
    // organisation server's address stays unless `forget_server`.
    void reset(bool forget_server);

    // One status per mailbox, in the order given: the mailbox's record as the
    // connection code left it, else one made from its skip ("none" with the
    // reason for an automatic one, "off" otherwise) that is not kept. Both
    // maps are read under their locks at once, so the answer is one moment.
    std::vector<ChatBoxStatus> statuses(const std::vector<ChatMailbox>& mailboxes) const;

    // Changes a mailbox's status record, made fresh ("off", nothing else) when
    // it has none. Announcing the change is the caller's.
    void update_status(const std::string& account_id, const std::function<void(ChatBoxStatus&)>& change);
    // The chat user ids the status records hold, one per mailbox that has one.
    std::vector<std::string> own_user_ids() const;

    // Changes the chat list under its lock; saving is the caller's.
    void update_chat_list(const std::function<void(chat::ChatsFile&)>& change);

    // ---- the connection table: mailbox id (byte for byte) → its connection.
    // A copy of the mailbox's client, or the chat error kChatsNotConnected.
    // The copy drives the same connection and is used after the lock is gone.
    Result<chat::ChatClient> client_for(const std::string& account_id) const;
    bool connected(const std::string& account_id) const;
    // Copies of every connected client with their mailbox ids.
    std::vector<std::pair<std::string, chat::ChatClient>> connected_clients() const;
    // Enters the mailbox's connection, answering the one it replaces.
    std::optional<ChatConnection> enter_connection(const std::string& account_id, ChatConnection connection);
    // Takes the mailbox's connection out of the table; from then on
    // `client_for` fails for it.
    std::optional<ChatConnection> take_connection(const std::string& account_id);

    // ---- connection attempts under way
    // False when one is under way for the mailbox already.
    bool begin_connecting(const std::string& account_id);
    void end_connecting(const std::string& account_id);
    bool connecting(const std::string& account_id) const;

    // ---- automatic retries of failed connections
    // Counts a retry of the mailbox and answers its number since the last
    // successful connection; none when one is waiting already.
    std::optional<int> begin_retry(const std::string& account_id);
    // The waiting retry has fired.
    void end_retry_wait(const std::string& account_id);
    // The mailbox connected: its next failure starts counting afresh.
    void forget_retries(const std::string& account_id);

    // ---- the login code typed by the user, or the sign-in cancelled, handed
    // over to the attempt that waits for the code letter.
    void submit_code(const std::string& account_id, std::string code);
    std::optional<std::string> take_submitted_code(const std::string& account_id);
    void cancel_sign_in(const std::string& account_id);
    bool take_cancelled_sign_in(const std::string& account_id);

    // ---- files of the mailbox's chats
    // The folder where the mailbox's homeserver client keeps its state.
    std::filesystem::path chat_store_dir(std::string_view account_id) const;

    // The mailbox's chat cache, shared with every caller: opened from the
    // folder "chats" on the first call for the mailbox and kept. A cache that
    // cannot be opened is not kept, so the next call tries again.
    Result<std::shared_ptr<chat::ChatStore>> cache_for(std::string_view account_id);
    // Lets the kept cache go before its files are deleted, so that no later
    // call hands out a connection to a removed file; the connection closes
    // with its last holder.
    void drop_cache(std::string_view account_id);
    // How the chat service sees the user's own mailboxes; memory only.
    SharedChatIdentity& identity() { return identity_; }

private:
    std::filesystem::path data_dir_;
    std::int64_t built_at_ms_;
    // Where both are needed, the status map's lock is taken first.
    mutable std::mutex status_mu_;
    std::map<std::string, ChatBoxStatus> statuses_;
    mutable std::mutex chat_list_mu_;
    chat::ChatsFile chat_list_;
    mutable std::shared_mutex connections_mu_;
    std::map<std::string, ChatConnection> connections_;
    mutable std::mutex connecting_mu_;
    std::set<std::string> connecting_;
    std::mutex retries_mu_;
    std::map<std::string, int> retry_counts_;
    std::set<std::string> pending_retries_;
    mutable std::mutex codes_mu_;
    std::map<std::string, std::string> submitted_codes_;
    std::set<std::string> cancelled_sign_ins_;
    std::mutex caches_mu_;
    std::map<std::string, std::shared_ptr<chat::ChatStore>, std::less<>> caches_;
    SharedChatIdentity identity_;
};

}  // namespace vrk::chats
