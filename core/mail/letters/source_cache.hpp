// The local copies of letters' raw sources ("raw") and of the attachments opened
// from them ("attachments"), kept under the local data folder by the letter's
// place on the server, which no other letter ever takes: mailbox, folder,
// UIDVALIDITY and UID. The store's row id is no key, since SQLite gives the id
// of the newest deleted letter to the next one stored. Fetching a source from
// the server is the caller's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

inline constexpr const char* kSourceCacheFolder = "raw";
inline constexpr const char* kOpenedAttachmentsFolder = "attachments";

// Where a stored letter lives on the server, with the Message-ID its row keeps.
struct LetterIdentity {
    std::string account_id;
    std::string folder;  // the folder's stored name (a shared box's folder key included)
    std::uint32_t uid_validity = 0;
    std::uint32_t uid = 0;
    std::optional<std::string> message_id;  // none when the row keeps none (or an empty one)
    bool operator==(const LetterIdentity&) const = default;
};

// A letter that is not stored, or one moved in the store alone (negative UID),
// is a storage error, as for message_location. Takes the store lock itself.
Result<LetterIdentity> letter_identity(store::Store& store, std::int64_t letter_id);

// Whether a source is the letter of that row: its Message-ID is the row's, or
// both have none. A letter's row is made from its own source, so any other
// answer means the bytes belong to another letter.
bool source_is_letter(std::string_view source, const LetterIdentity& letter);

class SourceCache {
  public:
    // `local_folder`: the application's local data folder.
    explicit SourceCache(std::filesystem::path local_folder) : root_(std::move(local_folder)) {}

    std::filesystem::path source_file(const LetterIdentity& letter) const;
    // The folder an opened attachment of the letter is written into.
    std::filesystem::path attachments_folder(const LetterIdentity& letter) const;

    // The kept source of the letter. A file that cannot be read counts as none;
    // one whose Message-ID is not the letter's is removed and counts as none.
    std::optional<std::string> cached(const LetterIdentity& letter) const;

    // Keeps the source whole (written beside and renamed over, readable by the
    // user alone), its folders made as needed; a failure is an I/O error.
    Status keep(const LetterIdentity& letter, std::string_view source) const;

    // Removes every kept source and opened attachment of the mailbox, for a
    // mailbox being removed. A failure is an I/O error; what was removed stays removed.
    Status forget_account(std::string_view account_id) const;

    // Removes the kept sources and opened attachments of letters the store no
    // longer holds at that place (deleted, moved, or under an older
    // UIDVALIDITY), and any file not named as this cache names them. Answers
    // how many sources and attachment folders went. The store is read once
    // under its lock; the files are handled without it.
    Result<std::uint64_t> prune(store::Store& store) const;

  private:
    std::filesystem::path root_;
};

}  // namespace vrk::mail
