// ChatState: the managed chat state chat commands receive as "cs": the data
// folder with its chat caches, the chat list kept in "chats.json" and where
// each mailbox's chats stand, and the mailboxes' chat caches once opened.
// Built once by set-up. The chat clients join it with the chat connection code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/chats/chat_box_status.hpp"
#include "app/chats/chat_mailboxes.hpp"
#include "core/chat/chats_file.hpp"
#include "core/error/result.hpp"

namespace vrk::chat {
class ChatStore;
}

namespace vrk::chats {

inline constexpr const char* kChatListFile = "chats.json";
inline constexpr const char* kChatCacheFolder = "chats";

// The file name of a mailbox's chat cache in the folder "chats": the id with
// every character but an ASCII letter, digit or "-" replaced by one "_", and
// ".sqlite". The cache's "-wal" and "-shm" files lie beside it.
std::string chat_cache_file_name(std::string_view account_id);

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

    // The mailbox's chat cache, shared with every caller: opened from the
    // folder "chats" on the first call for the mailbox and kept. A cache that
    // cannot be opened is not kept, so the next call tries again.
    Result<std::shared_ptr<chat::ChatStore>> cache_for(std::string_view account_id);
    // Lets the kept cache go before its files are deleted, so that no later
    // call hands out a connection to a removed file; the connection closes
    // with its last holder.
    void drop_cache(std::string_view account_id);

private:
    std::filesystem::path data_dir_;
    std::int64_t built_at_ms_;
    // Where both are needed, the status map's lock is taken first.
    mutable std::mutex status_mu_;
    std::map<std::string, ChatBoxStatus> statuses_;
    mutable std::mutex chat_list_mu_;
    chat::ChatsFile chat_list_;
    std::mutex caches_mu_;
    std::map<std::string, std::shared_ptr<chat::ChatStore>, std::less<>> caches_;
};

}  // namespace vrk::chats
