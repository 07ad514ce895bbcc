/*
 * Maps a letter's server coordinates to file paths built from digests, and reads, writes and
 * deletes the files there. Lookups start from letter_identity, whose result gives both the path
 * and the Message-ID that a file read back is checked against. Pruning goes the other way: it
 * builds the set of keys for the letters in the store, then walks both cache folders and deletes
 * what is not in the set. Both directions must spell a key identically, or pruning would delete
 * files that are still wanted.
 */
#include "core/mail/letters/source_cache.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/mail/parse/header_lists.hpp"
#include "core/store/store.hpp"
#include "core/text/sha256.hpp"
#include "platform/private_files.hpp"

namespace vrk::mail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSourceExtension = ".eml";
// Half a SHA-256: names stay short, and two mailboxes or folders meeting in it
// would take more names than will ever be stored.
constexpr std::size_t kDigestChars = 32;

std::string digest(std::string_view text) {
    return text::sha256_hex(text).substr(0, kDigestChars);
}

// Hashing makes a name of fixed length and plain characters, whatever the id contains, so it can
// serve as a single path component.
std::string account_key(std::string_view account_id) {
    return digest(account_id);
}

// The dots keep the numbers apart: UIDVALIDITY 1 with UID 23 gives "1.23", while 12 with 3 gives
// "12.3". stored_letter_keys assembles the same text by hand, so a change of format here has to be
// made there too.
std::string letter_key(std::string_view folder, std::uint32_t uid_validity, std::uint32_t uid) {
    return digest(folder) + "." + std::to_string(uid_validity) + "." + std::to_string(uid);
}

// Accepts exactly the shape digest produces: 32 characters, lower-case hex. If kDigestChars
// changes, account folders named with the old length fail this test and are pruned.
bool is_account_key(const std::string& name) {
    if (name.size() != kDigestChars) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// "<account key>/<letter key>" of every letter the store holds on the server.
Result<std::unordered_set<std::string>> stored_letter_keys(store::Store& store) {
    // Held until the function returns, so the folders and the letters are read under one hold of
    // the lock.
    auto conn = store.lock();
    struct Folder {
        std::string account;
        std::string name;
        std::uint32_t uid_validity = 0;
    };
    std::map<std::int64_t, Folder> folders;
    VRK_TRY_ASSIGN(
        auto rows,
        conn->query_rows("SELECT id, account_id, name, uid_validity FROM mailboxes", {},
                         [](const store::Row& r) {
                             return std::pair(r.integer(0), Folder{r.text(1), r.text(2), r.u32(3)});
                         }));
    // Each folder's part of the key, worked out once rather than for each of its letters.
    std::map<std::int64_t, std::string> prefixes;
    // A finished key looks like "<32 hex>/<32 hex>.7.42" for UIDVALIDITY 7 and UID 42; only the
    // last number differs between letters of one folder.
    for (auto& [id, folder] : rows)
        prefixes.emplace(id, account_key(folder.account) + "/" + digest(folder.name) + "." +
                                 std::to_string(folder.uid_validity) + ".");
    // A read that fails part-way must not pass for "these letters are gone".
    VRK_TRY_ASSIGN(
        auto letters,
        conn->query_rows("SELECT mailbox_id, uid FROM messages WHERE uid > 0", {},
                         [](const store::Row& r) { return std::pair(r.integer(0), r.u32(1)); }));
    std::unordered_set<std::string> keys;
    keys.reserve(letters.size());
    for (const auto& [mailbox, uid] : letters) {
        auto prefix = prefixes.find(mailbox);
        // A letter whose mailbox has no row gets no key, so files kept for it count as stale.
        if (prefix != prefixes.end()) keys.insert(prefix->second + std::to_string(uid));
    }
    return keys;
}

// Reports success through the error code instead of throwing, so one entry that cannot be deleted
// is left out of the count and the walk goes on. A folder goes with all its contents and counts as
// one.
bool remove_entry(const fs::path& path) {
    std::error_code error;
    return fs::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error;
}

// is_directory follows links, hence the second test: a link to a folder is not taken for a folder,
// so the walk never descends through it, and remove_all deletes the link and not its target.
bool is_folder(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error) && !entry.is_symlink(error);
}

// Walks "<cache>/<account key>/<entry>", removing every entry whose letter key
// is not kept (and anything not shaped like an entry of this cache); an
// account folder left empty goes too.
std::uint64_t prune_folder(const fs::path& cache, const std::unordered_set<std::string>& kept,
                           bool entries_are_files) {
    std::uint64_t removed = 0;
    // A cache folder that does not exist yet sets this error and yields an empty walk, so the
    // answer is 0.
    std::error_code error;
    for (const auto& account : fs::directory_iterator(cache, error)) {
        const std::string account_name = account.path().filename().string();
        if (!is_folder(account) || !is_account_key(account_name)) {
            if (remove_entry(account.path())) ++removed;
            continue;
        }
        std::error_code inner;
        for (const auto& entry : fs::directory_iterator(account.path(), inner)) {
            std::string name = entry.path().filename().string();
            bool keep = false;
            if (entries_are_files) {
                const std::string_view ext(kSourceExtension);
                // The size test rules out a bare ".eml". The extension is cut before the lookup
                // because the kept keys have none: "<digest>.7.42.eml" is looked up as
                // "<digest>.7.42".
                keep = !is_folder(entry) && name.size() > ext.size() && name.ends_with(ext) &&
                       kept.contains(account_name + "/" + name.substr(0, name.size() - ext.size()));
            } else {
                keep = is_folder(entry) && kept.contains(account_name + "/" + name);
            }
            if (!keep && remove_entry(entry.path())) ++removed;
        }
        std::error_code empty_check;
        // Only an empty folder is removed, and it is not added to the count. fs::remove refuses a
        // folder with contents, so a file written after the check survives.
        if (fs::is_empty(account.path(), empty_check) && !empty_check)
            fs::remove(account.path(), empty_check);
    }
    return removed;
}

}  // namespace

Result<LetterIdentity> letter_identity(store::Store& store, std::int64_t letter_id) {
    auto conn = store.lock();
    return conn->query_row(
        "SELECT m.account_id, b.name, b.uid_validity, m.uid, m.message_id FROM messages m JOIN "
        "mailboxes b ON b.id = "
        "m.mailbox_id WHERE m.id = ?1",
        {letter_id}, [](const store::Row& r) {
            auto message_id = r.opt_text(4);
            // An empty stored id becomes none, so that it compares equal to a source without a
            // Message-ID in source_is_letter.
            if (message_id && message_id->empty()) message_id.reset();
            return LetterIdentity{r.text(0), r.text(1), r.u32(2), r.u32(3), std::move(message_id)};
        });
}

bool source_is_letter(std::string_view source, const LetterIdentity& letter) {
    // Comparing optionals covers each case: two absent ids are equal, and an absent one never
    // equals a present one.
    return source_message_id(source) == letter.message_id;
}

fs::path SourceCache::source_file(const LetterIdentity& letter) const {
    return root_ / kSourceCacheFolder / account_key(letter.account_id) /
           (letter_key(letter.folder, letter.uid_validity, letter.uid) + kSourceExtension);
}

fs::path SourceCache::attachments_folder(const LetterIdentity& letter) const {
    return root_ / kOpenedAttachmentsFolder / account_key(letter.account_id) /
           letter_key(letter.folder, letter.uid_validity, letter.uid);
}

std::optional<std::string> SourceCache::cached(const LetterIdentity& letter) const {
    const auto file = source_file(letter);
    // Binary mode keeps the bytes as they were written, with no line-end translation on Windows.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that breaks off leaves the file in place; only a complete read is judged by its
    // Message-ID.
    if (in.bad()) return std::nullopt;
    if (!source_is_letter(source, letter)) {
        std::error_code error;
        // A failed removal is ignored, since the caller gets none either way and the next lookup
        // repeats the check.
        fs::remove(file, error);
        return std::nullopt;
    }
    return source;
}

Status SourceCache::keep(const LetterIdentity& letter, std::string_view source) const {
    const auto file = source_file(letter);
    // The folders come first because the file is written inside them.
    if (auto failed = platform::create_private_folders(file.parent_path()))
        return CoreError::io(*failed);
    if (auto failed = platform::write_private_file(file, source)) return CoreError::io(*failed);
    return {};
}

Status SourceCache::forget_account(std::string_view account_id) const {
    const std::string key = account_key(account_id);
    // Stops at the first failure, so an error in "raw" leaves "attachments" untouched. A folder
    // that does not exist is no error, so a mailbox with nothing kept succeeds.
    for (const char* cache : {kSourceCacheFolder, kOpenedAttachmentsFolder}) {
        std::error_code error;
        fs::remove_all(root_ / cache / key, error);
        if (error)
            return CoreError::io("не удалось удалить " + (root_ / cache / key).string() + ": " +
                                 error.message());
    }
    return {};
}

Result<std::uint64_t> SourceCache::prune(store::Store& store) const {
    // A failed read returns here before any file is touched; going on with an empty or partial set
    // would delete the sources of stored letters.
    VRK_TRY_ASSIGN(auto kept, stored_letter_keys(store));
    return prune_folder(root_ / kSourceCacheFolder, kept, true) +
           prune_folder(root_ / kOpenedAttachmentsFolder, kept, false);
}

}  // namespace vrk::mail
