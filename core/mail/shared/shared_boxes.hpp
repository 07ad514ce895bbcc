// Shared mailboxes reached through one of the user's accounts: the list with
// each box's folders and letter counts, adding, naming, styling and removing a
// box, and dropping the local copies of its folders that left the server.
// Folder rows and letters themselves come from the mail synchronisation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::mail {

struct SharedFolder {
    std::string kind;         // "inbox", "drafts", "sent", "archive", "junk", "trash", or "f:" + server path
    std::string name;         // the display path of an "f:" folder; empty for the others
    std::int64_t unread = 0;  // unseen letters not being moved
    std::int64_t stored = 0;  // letters not being moved
    bool operator==(const SharedFolder&) const = default;
};

// A shared mailbox as the folder list shows it.
struct SharedBoxListing {
    std::string account_id;
    std::string address;  // trimmed, lower case
    std::string name;
    std::string remote;  // the server path the box's folders lie under; may be empty
    std::string icon;
    std::string color;
    bool notify = false;
    std::int64_t unread = 0;            // of the inbox, archive and user folders only
    std::int64_t stored = 0;            // of all folders
    std::vector<SharedFolder> folders;  // inbox, drafts, sent, archive, junk, trash, then the rest by name
    bool operator==(const SharedBoxListing&) const = default;
};

// {"kind","name","unread","stored"}
void write_json(json::Writer& w, const SharedFolder& folder);
// {"accountId","address","name","remote","icon","color","notify","unread","stored","folders"}
void write_json(json::Writer& w, const SharedBoxListing& box);

// The boxes of one account, or of every account, by account and address; the
// list and all counts are read under one hold of the store lock.
Result<std::vector<SharedBoxListing>> shared_boxes(store::Store& store, const std::optional<std::string>& account_id);

// Stores the box (address trimmed and lower-cased); adding it again only
// replaces its remote path.
Status add_shared_box(store::Store& store, std::string_view account_id, std::string_view address,
                      std::string_view remote, std::int64_t now);

// Names the box (trimmed); an unknown box changes nothing and succeeds.
Status rename_shared_box(store::Store& store, std::string_view account_id, std::string_view address,
                         std::string_view name);

// Sets the box's icon and colour as given; an unknown box changes nothing.
Status set_shared_box_style(store::Store& store, std::string_view account_id, std::string_view address,
                            std::string_view icon, std::string_view color);

// Removes the box with its local folders and letters. A failure part-way leaves
// the rest for a second call to finish.
Status remove_shared_box(store::Store& store, std::string_view account_id, std::string_view address);

// Removes every local folder of the box whose name is not in `keep` (an empty
// list removes them all), with its letters, and answers how many went.
Result<std::int64_t> delete_shared_mailbox_folders(store::Store& store, std::string_view account_id,
                                                   std::string_view address, const std::vector<std::string>& keep);

}  // namespace vrk::mail
