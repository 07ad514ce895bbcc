/*
 * Keeps the shared boxes in the local store and ties each box to its folders through a role string
 * built from its address. The functions that take an address from a caller bring it to one form
 * before using it as a key or role prefix; the listing builds the prefix from the stored address.
 * Counting, full removal and the clean-up of vanished folders all select folders by that prefix.
 * Each store operation takes the lock once and keeps it to its end. Deletions go from letters to
 * folders, since letters are found through their folder's id.
 */
#include "core/mail/shared/shared_boxes.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/json/writer.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/parse/ordering.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// A box's folders are told by their role: "shared:<box>" for its inbox,
// "shared:<box>:<kind>" for the others. Compared character for character: with
// LIKE, a "_" or "%" in one box's address would take in another box's folders
// (and ASCII case would not count), so a removal would delete the other's letters.
constexpr const char* kBoxFolderTest = "(role = ?2 OR substr(role, 1, length(?2) + 1) = ?2 || ':')";

std::string normal_address(std::string_view address) {
    return text::to_lower(text::trim(address));
}

// Expects an address already in normal form. It carries no closing ":", because the inbox's role
// is exactly this text and the other roles add ":" and a kind.
std::string role_prefix(std::string_view normal) {
    return "shared:" + std::string(normal);
}

// With prefix "shared:b" (8 characters), role "shared:b:sent" has ":" at index 8 and yields "sent"
// from index 9. The length is tested first so that the index stays inside the role. A role equal
// to the prefix is the inbox.
std::string folder_kind(std::string_view role, std::string_view prefix) {
    if (role.size() > prefix.size() && role.starts_with(prefix) && role[prefix.size()] == ':')
        return std::string(role.substr(prefix.size() + 1));
    return "inbox";
}

// The path under the box's remote, without the inbox the server nests user
// folders in, decoded and with the server's "|" separator made readable.
std::string folder_display_name(std::string_view kind, std::string_view remote) {
    // Folders with a fixed role get no name here; their kind identifies them.
    if (!kind.starts_with("f:")) return {};
    std::string_view path = kind.substr(2);
    if (!remote.empty() && path.starts_with(remote)) {
        path.remove_prefix(remote.size());
        while (!path.empty() && (path.front() == '.' || path.front() == '/')) path.remove_prefix(1);
    }
    // At most one parent is cut, so a folder that is itself called INBOX inside the inbox keeps
    // its name. With an empty remote, "f:INBOX|Work|2024" becomes "Work|2024" here and "Work /
    // 2024" below.
    static constexpr std::array<std::string_view, 5> kInboxParents = {"INBOX|", "INBOX/", "INBOX.", "Inbox/", "Inbox|"};
    for (auto parent : kInboxParents) {
        if (path.starts_with(parent)) {
            path.remove_prefix(parent.size());
            break;
        }
    }
    // Decoding waits until the prefixes are cut, because the remote is compared in the server's
    // encoded form.
    const std::string decoded = imap_utf7_decode(path);
    std::string shown;
    // Going byte by byte does not split letters: in UTF-8 the byte of "|" never occurs inside a
    // longer character.
    for (char c : decoded) {
        if (c == '|')
            shown += " / ";
        else
            shown.push_back(c);
    }
    return shown;
}

// Unread letters in drafts, sent, junk and trash are not news to the user.
bool counts_as_unread(std::string_view kind) {
    return kind == "inbox" || kind == "archive" || kind.starts_with("f:");
}

}  // namespace

void write_json(json::Writer& w, const SharedFolder& f) {
    w.begin_object()
        .field("kind", f.kind)
        .field("name", f.name)
        .field("unread", f.unread)
        .field("stored", f.stored)
        .end_object();
}

void write_json(json::Writer& w, const SharedBoxListing& b) {
    w.begin_object()
        .field("accountId", b.account_id)
        .field("address", b.address)
        .field("name", b.name)
        .field("remote", b.remote)
        .field("icon", b.icon)
        .field("color", b.color)
        .field("notify", b.notify)
        .field("unread", b.unread)
        .field("stored", b.stored)
        .field("folders", b.folders)
        .end_object();
}

Result<std::vector<SharedBoxListing>> shared_boxes(store::Store& store, const std::optional<std::string>& account_id) {
    auto conn = store.lock();
    // An absent account id is bound as it is, and the query then covers every account.
    VRK_TRY_ASSIGN(auto rows, conn->query_rows(SharedBox::kSql, {account_id}, &SharedBox::from_row));
    std::vector<SharedBoxListing> boxes;
    boxes.reserve(rows.size());
    for (auto& row : rows) {
        const std::string prefix = role_prefix(row.address);
        // Runs once per box under the same lock, so the counts belong to the same state as the
        // list. A failure for one box fails the whole listing.
        VRK_TRY_ASSIGN(auto counts,
                       conn->query_rows(RoleCounts::kSql, {row.account_id, prefix}, &RoleCounts::from_row));
        SharedBoxListing box{row.account_id, row.address, row.name, row.remote, row.icon,
                             row.color,      row.notify,  0,        0,          {}};
        for (const auto& c : counts) {
            std::string kind = folder_kind(c.role, prefix);
            // Made before the push below, which moves `kind` away.
            std::string name = folder_display_name(kind, row.remote);
            box.folders.push_back({std::move(kind), std::move(name), c.unread, c.total});
        }
        // Sorted after the display names are known, since they take part in the order. Folders
        // that compare equal keep the order of the query.
        std::stable_sort(box.folders.begin(), box.folders.end(), [](const SharedFolder& a, const SharedFolder& b) {
            return shared_folder_order({a.kind, a.name}, {b.kind, b.name});
        });
        for (const auto& f : box.folders) {
            // An inbox with 3 unread and junk with 5 give the box 3 unread, while the stored
            // letters of both are added up.
            if (counts_as_unread(f.kind)) box.unread += f.unread;
            box.stored += f.stored;
        }
        boxes.push_back(std::move(box));
    }
    return boxes;
}

// On a repeated add the conflict clause touches the remote path alone, so the name, icon, colour
// and first adding time survive.
Status add_shared_box(store::Store& store, std::string_view account_id, std::string_view address,
                      std::string_view remote, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(
        conn->execute("INSERT INTO shared_boxes (account_id, address, added_at, remote) VALUES (?1, ?2, ?3, ?4) "
                      "ON CONFLICT(account_id, address) DO UPDATE SET remote = excluded.remote",
                      {account_id, normal_address(address), now, remote}));
    return {};
}

// A name of nothing but white space is stored as empty, which clears the earlier one.
Status rename_shared_box(store::Store& store, std::string_view account_id, std::string_view address,
                         std::string_view name) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE shared_boxes SET name = ?3 WHERE account_id = ?1 AND address = ?2",
                          {account_id, normal_address(address), text::trim(name)}));
    return {};
}

// Both values are written on every call, so a caller changing one must pass the current value of
// the other.
Status set_shared_box_style(store::Store& store, std::string_view account_id, std::string_view address,
                            std::string_view icon, std::string_view color) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE shared_boxes SET icon = ?3, color = ?4 WHERE account_id = ?1 AND address = ?2",
                          {account_id, normal_address(address), icon, color}));
    return {};
}

Status remove_shared_box(store::Store& store, std::string_view account_id, std::string_view address) {
    const std::string normal = normal_address(address);
    const std::string prefix = role_prefix(normal);
    auto conn = store.lock();
    // Letters go first: the subquery finds them through the folder rows, and once those were gone
    // it would match nothing.
    VRK_TRY(conn->execute(std::string("DELETE FROM messages WHERE mailbox_id IN (SELECT id FROM mailboxes WHERE "
                                      "account_id = ?1 AND ") +
                              kBoxFolderTest + ")",
                          {account_id, prefix}));
    VRK_TRY(conn->execute(std::string("DELETE FROM mailboxes WHERE account_id = ?1 AND ") + kBoxFolderTest,
                          {account_id, prefix}));
    // The box's own row goes last, so after an earlier failure the box is still listed and can be
    // removed again.
    VRK_TRY(conn->execute("DELETE FROM shared_boxes WHERE account_id = ?1 AND address = ?2", {account_id, normal}));
    return {};
}

// Compares the stored folder names with `keep` exactly. With A, B and C stored and A and C kept, B
// goes and the answer is 1.
Result<std::int64_t> delete_shared_mailbox_folders(store::Store& store, std::string_view account_id,
                                                   std::string_view address, const std::vector<std::string>& keep) {
    const std::string prefix = role_prefix(normal_address(address));
    const std::unordered_set<std::string> kept(keep.begin(), keep.end());
    auto conn = store.lock();
    // The rows are collected into a list before the first deletion, so the loop does not change
    // tables that are still being read.
    VRK_TRY_ASSIGN(
        auto folders,
        conn->query_rows(std::string("SELECT id, name FROM mailboxes WHERE account_id = ?1 AND ") + kBoxFolderTest,
                         {account_id, prefix}, [](const store::Row& r) { return std::pair(r.integer(0), r.text(1)); }));
    std::int64_t removed = 0;
    for (const auto& [id, name] : folders) {
        if (kept.contains(name)) continue;
        VRK_TRY(conn->execute("DELETE FROM messages WHERE mailbox_id = ?1", {id}));
        VRK_TRY(conn->execute("DELETE FROM mailboxes WHERE id = ?1", {id}));
        log::module_logger("store")->info("общий ящик {}: папки {} больше нет на сервере", address, name);
        // Counts folders, not the letters deleted with them.
        ++removed;
    }
    return removed;
}

}  // namespace vrk::mail
