// Both network steps sign in, do one thing and log out; a failed logout is
// not a failure of theirs. Neither retries: the user is waiting for the answer.
#include "core/mail/shared/shared_box_access.hpp"

#include <algorithm>

#include "core/json/writer.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/shared_mailbox.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

// Handed anew to every timed step below, so deleting a folder does not share its 60 with the
// listing that came before it.
constexpr std::uint64_t kSelectSeconds = 60;
constexpr std::uint64_t kFolderSeconds = 60;

// The result is a view into the argument. With no "@", find gives npos and substr keeps the whole
// text, so a bare name is its own local part.
std::string_view local_part(std::string_view address) { return address.substr(0, address.find('@')); }

std::string joined_addresses(const std::vector<SharedBoxFolders>& boxes) {
    std::string joined;
    for (const auto& box : boxes) {
        if (!joined.empty()) joined += ", ";
        joined += box.address;
    }
    return joined;
}

// Where the box is signed in to: the account's IMAP server and the box's login.
struct BoxRoute {
    std::string host;
    std::uint16_t port = 0;
    std::string login;
};

// Both lookups run before a connection is opened, so an account without a known server or box
// login fails without touching the network. The server comes from the account's address alone; the
// login needs the box's address as well.
Result<BoxRoute> box_route(MailProvider provider, const std::string& account_address,
                           const std::string& box_address) {
    auto servers = sync::account_servers_or_error(provider, account_address);
    if (!servers) return std::move(servers).error();
    auto login = sync::shared_box_login(provider, account_address, box_address);
    if (!login) return std::move(login).error();
    return BoxRoute{servers->imap_host, servers->imap_port, std::move(*login)};
}

// Uses sign-in and the opening of INBOX as the proof of access. The strings come by value because
// the coroutine outlives the call expression that started it, and a reference could dangle after a
// suspension.
asio::awaitable<Result<std::string>> reach_by_login(std::string account_address, std::string box_address,
                                                    ImapAuth auth, ImapPace pace) {
    auto route = box_route(MailProvider::Yandex, account_address, box_address);
    if (!route) co_return std::move(route).error();
    auto session = co_await imap_connect(route->host, route->port, route->login, std::move(auth), pace);
    if (!session)
        co_return CoreError::imap("нет доступа к общему ящику " + box_address +
                                  " — проверьте, что администратор Яндекс 360 открыл его вам (" +
                                  session.error().text() + ")");
    // A successful sign-in is not enough: the inbox must open too. The result is held back until
    // after the logout, so the session is closed on success and failure alike.
    auto selected =
        co_await timed_step("выбор папки", kSelectSeconds, select_folder(*session, "INBOX"), pace.step);
    co_await imap_logout(*session, pace);
    if (!selected) co_return std::move(selected).error();
    // An empty root means that the box's folders start at the top of its own login.
    co_return std::string();
}

// The session must outlive this coroutine; the caller awaits it while owning the session. A
// refusal is turned into error text here, and the caller tests that text for a missing folder.
asio::awaitable<Status> delete_folder(ImapSession& session, std::string name) {
    auto deleted = co_await session.client().run(imap::Command("DELETE").string(std::move(name)));
    if (!deleted) co_return imap_error_text(std::move(deleted).failure());
    co_return Status{};
}

}  // namespace

void write_json(json::Writer& w, const SharedBoxFolders& box) {
    w.begin_object().field("address", box.address).field("root", box.root).end_object();
}

// A bare " Sales " is first cut and lowered to "sales", then gets "@" and the account's domain.
std::string shared_box_address(std::string_view account_address, std::string_view address) {
    std::string normal = text::to_lower(text::trim(address));
    if (normal.find('@') == std::string::npos) normal += "@" + sync::address_domain(account_address);
    return normal;
}

// Works on its own copy of the list, and an empty `added` leaves it whole. Nothing is trimmed or
// lower-cased here, so both sides must already be in the same form.
std::vector<SharedBoxFolders> boxes_not_added(std::vector<SharedBoxFolders> offered,
                                              const std::vector<std::string>& added) {
    std::erase_if(offered, [&](const SharedBoxFolders& box) {
        return std::find(added.begin(), added.end(), box.address) != added.end();
    });
    return offered;
}

Result<SharedBoxFolders> offered_box(const std::vector<SharedBoxFolders>& offered, std::string_view address) {
    if (offered.empty())
        return CoreError::imap("общих ящиков для вас на сервере нет — попросите администратора открыть доступ к " +
                               std::string(address));
    // The exact address is tried before the name, so "sales" offered at two domains still opens
    // when one of them is given in full.
    for (const auto& box : offered)
        if (box.address == address) return box;
    // Points into `offered` at the latest box with the same name, and is read only when the count
    // is exactly 1, so it is never null there. With "sales" offered at two domains and asked for
    // at a third, the count is 2 and the request fails.
    const SharedBoxFolders* by_name = nullptr;
    std::size_t same_name = 0;
    for (const auto& box : offered) {
        if (local_part(box.address) != local_part(address)) continue;
        by_name = &box;
        ++same_name;
    }
    if (same_name == 1) return *by_name;
    return CoreError::imap("доступа к " + std::string(address) + " нет; вам открыты: " + joined_addresses(offered));
}

// Two ways to the same answer: Yandex tries the box's own login, while the others sign in as the
// account and pick the box from what the server lists.
asio::awaitable<Result<std::string>> reach_shared_box(MailProvider provider, std::string account_address,
                                                      std::string box_address, ImapAuth auth, ImapPace pace) {
    if (provider == MailProvider::Yandex)
        co_return co_await reach_by_login(std::move(account_address), std::move(box_address), std::move(auth), pace);
    auto offered = co_await list_shared_box_folders(provider, account_address, std::move(auth), pace);
    if (!offered) co_return std::move(offered).error();
    auto box = offered_box(*offered, box_address);
    if (!box) co_return std::move(box).error();
    co_return std::move(box->root);
}

asio::awaitable<Result<std::string>> create_shared_box_folder_on_server(MailProvider provider,
                                                                        std::string account_address,
                                                                        std::string box_address, std::string root,
                                                                        std::string name, ImapAuth auth,
                                                                        ImapPace pace) {
    // A view into `name`, which lives in the coroutine's frame, so it stays valid across the
    // awaits below.
    const std::string_view trimmed = text::trim(name);
    // "|" and "/" separate folder levels on the servers this reaches; a name
    // holding one would create a folder somewhere else than asked.
    if (trimmed.empty() || trimmed.find_first_of("/|") != std::string_view::npos)
        co_return CoreError::imap("имя папки не должно быть пустым и содержать «/» или «|»");
    // Just the new name is encoded. The root is already a server path, and encoding it again would
    // change any "&" in it.
    const std::string encoded = imap_utf7_encode(trimmed);

    auto route = box_route(provider, account_address, box_address);
    if (!route) co_return std::move(route).error();
    auto session = co_await imap_connect(route->host, route->port, route->login, std::move(auth), pace);
    if (!session) co_return std::move(session).error();
    std::string path = encoded;
    // Under Yandex the session is inside the box, so the name alone is a path at its top.
    // Elsewhere root "Shared/sales", delimiter "/" and name "Bills" give "Shared/sales/Bills".
    if (provider != MailProvider::Yandex) {
        auto delimiter =
            co_await timed_step("список папок", kFolderSeconds, hierarchy_delimiter(*session), pace.step);
        if (!delimiter) {
            co_await imap_logout(*session, pace);
            co_return std::move(delimiter).error();
        }
        path = root + *delimiter + encoded;
    }
    auto created = co_await timed_step("создание папки", kFolderSeconds, imap_subscribe(*session, path), pace.step);
    co_await imap_logout(*session, pace);
    if (!created) co_return CoreError::imap("сервер не дал создать папку: " + created.error().text());
    // Answers the encoded server path rather than the typed name, as deletion expects a server
    // path.
    co_return path;
}

asio::awaitable<Result<std::vector<FolderEntry>>> delete_shared_box_folder_on_server(
    MailProvider provider, std::string account_address, std::string box_address, std::string root, std::string name,
    ImapAuth auth, ImapPace pace) {
    auto route = box_route(provider, account_address, box_address);
    if (!route) co_return std::move(route).error();
    auto session = co_await imap_connect(route->host, route->port, route->login, std::move(auth), pace);
    if (!session) co_return std::move(session).error();
    // Left empty for Yandex, whose login shows the box alone; for the others the root keeps the
    // account's own folders out of the listing and so out of the answer.
    std::optional<std::string> listed_below;
    if (provider != MailProvider::Yandex) listed_below = std::move(root);
    auto listed = co_await timed_step("список папок", kFolderSeconds, folders_with_roles(*session, listed_below),
                                      pace.step);
    if (!listed) {
        co_await imap_logout(*session, pace);
        co_return std::move(listed).error();
    }
    // The answer is built from this one listing, without asking again after the deletion. With A,
    // B and C listed and B to go, it holds A and C; a name that is not listed leaves all three and
    // sends no DELETE.
    std::vector<FolderEntry> kept;
    bool listed_there = false;
    for (auto& folder : *listed) {
        if (folder.name == name) listed_there = true;
        else kept.push_back(std::move(folder));
    }
    if (listed_there) {
        // Quoted, or a literal for a name with quotes or backslashes: never bare
        // words of the command. A name with a line end cannot be sent at all.
        auto deleted = co_await timed_step("удаление папки", kFolderSeconds,
                                           delete_folder(*session, name), pace.step);
        // The folder may vanish between the listing and the DELETE, for instance through another
        // client, so a "missing" reply falls through to success.
        if (!deleted && !is_missing_folder_error(deleted.error().text())) {
            co_await imap_logout(*session, pace);
            co_return CoreError::imap("сервер не дал удалить папку: " + deleted.error().text());
        }
    }
    co_await imap_logout(*session, pace);
    co_return kept;
}

}  // namespace vrk::mail
