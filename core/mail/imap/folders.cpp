// Roles are decided on the match name: the part below the root, decoded from
// modified UTF-7 and in Unicode lower case; entries always carry the raw name,
// which is what SELECT needs and what the store keeps. An attribute beats a
// name, and among equal evidence the first listed folder wins.
#include "core/mail/imap/folders.hpp"

#include <algorithm>
#include <array>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/shared_mailbox.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using imap::ListedFolder;

// The four roles a folder can win by attribute or name, in the order of the answer.
enum Role { kSent, kArchive, kTrash, kJunk, kRoleCount };
// This array and the next are indexed by Role, so their order must follow the enum.
constexpr std::array<std::string_view, kRoleCount> kRoleNames = {"sent", "archive", "trash", "junk"};
constexpr std::array<std::string_view, kRoleCount> kRoleAttributes = {"\\Sent", "\\Archive", "\\Trash", "\\Junk"};

// The comparison is exact and match is already in lower case, so an entry added with a capital
// letter would never be found. Gmail's folders are listed with their "[gmail]/" parent because
// match is the whole path below the root.
bool named_for(Role role, std::string_view match) {
    static constexpr std::array<std::string_view, 6> kSentNames = {
        "sent", "sent items", "sent messages", "[gmail]/sent mail", "отправленные", "[gmail]/отправленные"};
    static constexpr std::array<std::string_view, 2> kArchiveNames = {"archive", "архив"};
    static constexpr std::array<std::string_view, 10> kTrashNames = {
        "trash",    "deleted messages", "deleted items", "bin",           "корзина",
        "удаленные", "удалённые",        "[gmail]/trash", "[gmail]/корзина", "[gmail]/bin"};
    static constexpr std::array<std::string_view, 9> kJunkNames = {
        "spam",  "junk", "junk e-mail", "junk email", "bulk mail", "спам", "нежелательная почта",
        "[gmail]/spam", "[gmail]/спам"};
    auto among = [&](const auto& names) { return std::find(names.begin(), names.end(), match) != names.end(); };
    switch (role) {
        case kSent: return among(kSentNames);
        case kArchive: return among(kArchiveNames);
        case kTrash: return among(kTrashNames);
        case kJunk: return among(kJunkNames);
        default: return false;
    }
}

// Drafts are kept apart from Role because only folders_in_listing reports them; roles_in_listing
// does not.
bool drafts_name(std::string_view match) {
    static constexpr std::array<std::string_view, 5> kNames = {"draft", "drafts", "[gmail]/drafts", "черновики",
                                                               "[gmail]/черновики"};
    return std::find(kNames.begin(), kNames.end(), match) != kNames.end();
}

// The match name of a listed folder, or nothing when the folder lies outside
// the root (or, without a root, in a shared namespace).
std::optional<std::string> match_name(const std::string& name, const std::optional<std::string>& root) {
    std::string_view relative = name;
    if (root) {
        // The root itself has no name below it, so a name no longer than the root is turned away.
        // This also keeps the next read inside the string.
        if (name.size() <= root->size() || !name.starts_with(*root)) return std::nullopt;
        const char after = name[root->size()];
        // A separator must follow the root. With root "Shared/box", "Shared/box/Sent" gives
        // "sent", but "Shared/boxes/Sent" is refused at the 'e'.
        if (after != '.' && after != '/') return std::nullopt;
        relative.remove_prefix(root->size() + 1);
    } else if (is_shared_namespace_root(name)) {
        return std::nullopt;
    }
    return text::to_lower(imap_utf7_decode(relative));
}

bool is_inbox_entry(const FolderEntry& entry) { return entry.role == "inbox"; }

}  // namespace

// Goes through the listing once, filling one table from attributes and one from names, and joins
// them only at the end. That way a folder marked by attribute wins even when a folder with a
// fitting name was listed before it.
std::vector<FolderEntry> roles_in_listing(const std::vector<ListedFolder>& listing,
                                          const std::optional<std::string>& root) {
    std::array<std::optional<std::string>, kRoleCount> by_attribute;
    std::array<std::optional<std::string>, kRoleCount> by_name;
    std::optional<std::string> inbox;
    for (const auto& folder : listing) {
        // Such an entry is only a parent in the tree and cannot be opened, so it must not win a
        // role.
        if (folder.has("\\Noselect")) continue;
        const auto match = match_name(folder.name, root);
        if (!match) continue;
        // The first inbox is set aside and takes no part in the other roles.
        if (*match == "inbox" && !inbox) {
            inbox = folder.name;
            continue;
        }
        // Filled slots are never overwritten, which makes the first listed folder win. One folder
        // may fill several slots if it carries several of these attributes.
        for (const auto& attribute : folder.attributes)
            for (int role = 0; role < kRoleCount; ++role)
                if (!by_attribute[role] && text::equal_ignoring_ascii_case(attribute, kRoleAttributes[role]))
                    by_attribute[role] = folder.name;
        for (int role = 0; role < kRoleCount; ++role)
            if (!by_name[role] && named_for(static_cast<Role>(role), *match)) by_name[role] = folder.name;
    }

    std::vector<FolderEntry> entries;
    // Without a root the name INBOX is reserved by IMAP, so it is reported whatever the listing
    // says. Below a root the listed spelling is used, or "INBOX" under the root when none was
    // listed.
    if (!root)
        entries.push_back({"INBOX", "inbox"});
    else
        entries.push_back({inbox ? *inbox : *root + "/INBOX", "inbox"});
    for (int role = 0; role < kRoleCount; ++role) {
        // With "Sent" listed first and "Outgoing" carrying \Sent, the answer is "Outgoing"; "Sent"
        // then stays an ordinary folder in folders_in_listing.
        const auto& found = by_attribute[role] ? by_attribute[role] : by_name[role];
        if (found) entries.push_back({*found, std::string(kRoleNames[role])});
    }
    return entries;
}

// Builds the full list in three layers: the entries with roles, then one drafts folder, then the
// remaining folders in listing order.
std::vector<FolderEntry> folders_in_listing(const std::vector<ListedFolder>& listing,
                                            const std::optional<std::string>& root) {
    std::vector<FolderEntry> entries = roles_in_listing(listing, root);
    // Marks where the role entries end. The duplicate check looks only at them, and nothing is
    // added to entries until the loop is over.
    const std::size_t with_roles = entries.size();
    struct Kept {
        std::string name;
        bool drafts;
    };
    std::vector<Kept> kept;
    for (const auto& folder : listing) {
        // A folder marked \All shows the letters of the other folders again, so listing it would
        // bring them in twice.
        if (folder.has("\\Noselect") || folder.has("\\All")) continue;
        // INBOX is one folder in any letter case; a server listing "Inbox" must
        // not have it synchronised a second time as a plain folder.
        const bool listed_before = std::any_of(entries.begin(), entries.begin() + with_roles, [&](const auto& entry) {
            return entry.name == folder.name || (!root && is_inbox_entry(entry) && text::equal_ignoring_ascii_case(folder.name, "INBOX"));
        });
        // The folder already stands in the answer under its role and must not appear again as a
        // plain one.
        if (listed_before) continue;
        const auto match = match_name(folder.name, root);
        if (!match || is_excluded_folder(*match)) continue;
        // Only a mark is stored for now, because the drafts entry has to come before plain folders
        // that may have been listed earlier.
        kept.push_back({folder.name, folder.has("\\Drafts") || drafts_name(*match)});
    }
    // Only the first match becomes the drafts folder; any further one remains in kept and is
    // returned as a plain folder.
    const auto drafts = std::find_if(kept.begin(), kept.end(), [](const Kept& k) { return k.drafts; });
    if (drafts != kept.end()) {
        entries.push_back({drafts->name, "drafts"});
        // Taken out of kept so that the loop below does not add it a second time.
        kept.erase(drafts);
    }
    // The role of a plain folder is "f:" and its raw name, so "Work" gets "f:Work" and cannot be
    // confused with a fixed role such as "sent".
    for (auto& folder : kept) entries.push_back({folder.name, "f:" + folder.name});
    return entries;
}

// Prefers a real archive folder and settles for the one holding all mail, as on Gmail, where
// archived letters are found.
std::optional<std::string> archive_in_listing(const std::vector<ListedFolder>& listing) {
    std::optional<std::string> fallback;
    for (const auto& folder : listing) {
        const std::string match = text::to_lower(imap_utf7_decode(folder.name));
        // Returns at once, even when a fallback was noted earlier; the fallback has to wait until
        // the whole listing has shown no archive.
        if (folder.has("\\Archive") || match == "архив" || match == "archive") return folder.name;
        if (!fallback && (folder.has("\\All") || match == "[gmail]/вся почта" || match == "[gmail]/all mail"))
            fallback = folder.name;
    }
    return fallback;
}

// Works in two passes: the first collects the distinct roots of shared boxes, the second derives
// each box's address from its root.
std::vector<SharedBoxFolders> shared_boxes_in_listing(const std::vector<ListedFolder>& listing,
                                                      std::string_view address) {
    std::vector<std::string> roots;
    for (const auto& folder : listing) {
        if (!is_shared_namespace_root(folder.name)) continue;
        const std::size_t first = folder.name.find('/');
        // A namespace name without a slash names no box, so there is nothing to collect from it.
        if (first == std::string::npos) continue;
        const std::size_t second = folder.name.find('/', first + 1);
        // Keeps the first two segments: "Shared/box/Sent" and "Shared/box" both give "Shared/box".
        // Without a second slash the whole name is taken.
        std::string root = folder.name.substr(0, second);
        // Each folder of a box yields the same root, so repeats are dropped while the order of the
        // listing is kept.
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    }
    const std::string domain = sync::address_domain(address);

    std::vector<SharedBoxFolders> boxes;
    for (auto& root : roots) {
        std::string_view rest = root;
        std::string_view last;
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view segment = rest.substr(0, slash);
            // Empty segments are passed over, so doubled or trailing slashes do not leave the box
            // without a name.
            if (!segment.empty()) last = segment;
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        std::string box = text::to_lower(imap_utf7_decode(last));
        // A bare name is taken to be in the owner's domain: "box" becomes "box@" and the domain of
        // address.
        if (box.find('@') == std::string::npos) box += "@" + domain;
        // The root may be moved only now, since last is a view into it and was needed for the box
        // name above.
        boxes.push_back({std::move(box), std::move(root)});
    }
    return boxes;
}

asio::awaitable<Result<std::vector<ListedFolder>>> list_folders(ImapSession& session) {
    // An empty reference with "*" asks for every folder at every level.
    auto reply = co_await session.client().run(imap::Command("LIST").string("").string("*"));
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    std::vector<ListedFolder> listing;
    // Untagged responses that are not folder entries can be mixed into the reply, so each is tried
    // and the others are skipped.
    for (const auto& response : reply->untagged)
        if (auto folder = imap::listed_folder(response)) listing.push_back(std::move(*folder));
    co_return listing;
}

asio::awaitable<Result<std::vector<FolderEntry>>> folder_roles(ImapSession& session, std::optional<std::string> root) {
    auto listing = co_await list_folders(session);
    if (!listing) co_return std::move(listing).error();
    co_return roles_in_listing(*listing, root);
}

asio::awaitable<Result<std::vector<FolderEntry>>> folders_with_roles(ImapSession& session,
                                                                     std::optional<std::string> root) {
    auto listing = co_await list_folders(session);
    if (!listing) co_return std::move(listing).error();
    co_return folders_in_listing(*listing, root);
}

// Lists the folders anew on each call and looks for one role among those roles_in_listing gives.
// "drafts" is not one of them, so asking for it finds nothing.
asio::awaitable<Result<std::optional<std::string>>> find_special_folder(ImapSession& session,
                                                                        std::optional<std::string> root,
                                                                        std::string role) {
    auto listing = co_await list_folders(session);
    if (!listing) co_return std::move(listing).error();
    // The personal mailbox uses the looser search, which accepts the all-mail folder; inside a
    // shared root only a folder with the archive role counts.
    if (role == "archive" && !root) co_return archive_in_listing(*listing);
    for (auto& entry : roles_in_listing(*listing, root))
        if (entry.role == role) co_return std::optional<std::string>(std::move(entry.name));
    // Finding no such folder is a success with an empty value, which callers can tell apart from a
    // failed listing.
    co_return std::optional<std::string>();
}

asio::awaitable<Result<std::string>> hierarchy_delimiter(ImapSession& session) {
    // An empty pattern is IMAP's way of asking for the hierarchy delimiter alone, without the
    // folders.
    auto reply = co_await session.client().run(imap::Command("LIST").string("").string(""));
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    // Each answer that names a delimiter replaces the one before: the last one counts.
    std::string delimiter = "/";
    for (const auto& response : reply->untagged)
        if (auto folder = imap::listed_folder(response); folder && folder->delimiter && !folder->delimiter->empty())
            delimiter = std::move(*folder->delimiter);
    co_return delimiter;
}

asio::awaitable<Status> imap_subscribe(ImapSession& session, std::string name) {
    // The name goes out as given, so it must already be in wire form. A refused CREATE, for
    // instance for a folder that exists, ends the call before SUBSCRIBE.
    auto created = co_await session.client().run(imap::Command("CREATE").string(name));
    if (!created) co_return imap_error_text(std::move(created).failure());
    auto subscribed = co_await session.client().run(imap::Command("SUBSCRIBE").string(name));
    (void)subscribed;  // an unsubscribed folder still works; the user is not bothered with it
    co_return Status{};
}

asio::awaitable<Result<std::vector<SharedBoxFolders>>> list_shared_box_folders(MailProvider provider,
                                                                               std::string address, ImapAuth auth,
                                                                               ImapPace pace) {
    // On Yandex a shared box is opened under its own login, so the owner's session is not searched
    // and the answer is an empty list, not an error.
    if (provider == MailProvider::Yandex) co_return std::vector<SharedBoxFolders>{};
    auto servers = sync::account_servers_or_error(provider, address);
    if (!servers) co_return std::move(servers).error();
    // Uses the single attempt without the retry, so a refusal for too many connections is returned
    // at once.
    auto session = co_await imap_connect(servers->imap_host, servers->imap_port, address, std::move(auth), pace);
    if (!session) co_return std::move(session).error();
    auto listing = co_await list_folders(*session);
    // Logs out before the listing is checked, so the session is ended in the same way whether the
    // listing worked or failed.
    co_await imap_logout(*session, pace);
    if (!listing) co_return std::move(listing).error();
    co_return shared_boxes_in_listing(*listing, address);
}

}  // namespace vrk::mail
