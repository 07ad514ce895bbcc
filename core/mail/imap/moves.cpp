// A server without MOVE gets copy, \Deleted and UID EXPUNGE. Every answer is
// checked: a refused STORE or EXPUNGE leaves the letters in both folders, and
// the caller must hear of it rather than record a move that did not happen.
// Plain EXPUNGE would also remove letters other clients marked \Deleted, so
// without UIDPLUS the move is refused before anything is copied.
#include "core/mail/imap/moves.hpp"

#include <algorithm>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/imap/uid_set.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/shared_mailbox.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kSentCopyPauseSeconds = 3;

asio::awaitable<Status> copy_and_expunge(imap::Client& client, const std::string& uid_set, const std::string& target) {
    auto copied = co_await client.run(imap::Command("UID COPY").atom(uid_set).string(target));
    if (!copied) co_return imap_error_text(std::move(copied).failure());
    auto marked = co_await client.run(imap::Command("UID STORE").atom(uid_set).atom("+FLAGS.SILENT").atom("(\\Deleted)"));
    if (!marked) co_return imap_error_text(std::move(marked).failure());
    auto expunged = co_await client.run(imap::Command("UID EXPUNGE").atom(uid_set));
    if (!expunged) co_return imap_error_text(std::move(expunged).failure());
    co_return Status{};
}

asio::awaitable<Status> file_in_sent(ImapSession& session, const std::optional<std::string>& root,
                                     std::string letter, const std::string& message_id) {
    auto roles = co_await folder_roles(session, root);
    if (!roles) co_return std::move(roles).error();
    const auto sent = std::find_if(roles->begin(), roles->end(), [](const FolderEntry& e) { return e.role == "sent"; });
    if (sent == roles->end()) co_return Status{};
    auto selected = co_await select_folder(session, sent->name);
    if (!selected) co_return std::move(selected).error();
    // An empty id would match every letter that has the header at all.
    if (!message_id.empty()) {
        // The id goes as a quoted string or a literal, never as bare words of the command.
        auto found = co_await uid_search(
            session, imap::Command("UID SEARCH").atom("HEADER").atom("Message-ID").string(message_id));
        if (!found) co_return std::move(found).error();
        if (!found->empty()) co_return Status{};
    }
    auto appended = co_await session.client().run(
        imap::Command("APPEND").string(sent->name).atom("(\\Seen)").literal(std::move(letter)));
    if (!appended) co_return imap_error_text(std::move(appended).failure());
    co_return Status{};
}

}  // namespace

asio::awaitable<Status> move_or_copy(ImapSession& session, std::string source, std::vector<std::uint32_t> uids,
                                     std::string target) {
    if (uids.empty()) co_return Status{};
    auto selected = co_await select_folder(session, std::move(source));
    if (!selected) co_return std::move(selected).error();
    imap::Client& client = session.client();
    bool move_works = true;
    for (const auto& uid_set : uid_set_chunks(uids)) {
        if (move_works) {
            auto moved = co_await client.run(imap::Command("UID MOVE").atom(uid_set).string(target));
            if (moved) continue;
            move_works = false;  // no MOVE here, or it refused: the fallback takes this set and the rest
        }
        auto uidplus = co_await offers_capability(session, "UIDPLUS");
        if (!uidplus) co_return std::move(uidplus).error();
        if (!*uidplus) co_return CoreError::imap(std::string(kMoveUnsupportedText));
        auto done = co_await copy_and_expunge(client, uid_set, target);
        if (!done) co_return done;
    }
    co_return Status{};
}

asio::awaitable<Status> purge_letters(ImapSession& session, std::string folder, std::vector<std::uint32_t> uids) {
    auto selected = co_await select_folder(session, std::move(folder));
    if (!selected) co_return std::move(selected).error();
    if (uids.empty()) co_return Status{};
    auto uidplus = co_await offers_capability(session, "UIDPLUS");
    if (!uidplus) co_return std::move(uidplus).error();
    if (!*uidplus) co_return CoreError::imap(std::string(kPurgeUnsupportedText));
    auto marked = co_await add_flags(session, uids, "(\\Deleted)");
    if (!marked) co_return marked;
    for (auto& set : uid_set_chunks(uids)) {
        auto expunged = co_await session.client().run(imap::Command("UID EXPUNGE").atom(std::move(set)));
        if (!expunged) co_return imap_error_text(std::move(expunged).failure());
    }
    co_return Status{};
}

asio::awaitable<Status> empty_trash_folder(ImapSession& session) {
    auto trash = co_await find_special_folder(session, std::nullopt, "trash");
    if (!trash) co_return std::move(trash).error();
    if (!*trash) co_return CoreError::imap(std::string(kNoTrashText));
    auto selected = co_await select_folder(session, **trash);
    if (!selected) co_return std::move(selected).error();
    if (selected->exists == 0) co_return Status{};
    auto marked = co_await session.client().run(
        imap::Command("STORE").atom("1:*").atom("+FLAGS.SILENT").atom("(\\Deleted)"));
    if (!marked) co_return imap_error_text(std::move(marked).failure());
    auto expunged = co_await session.client().run(imap::Command("EXPUNGE"));
    if (!expunged) co_return imap_error_text(std::move(expunged).failure());
    co_return Status{};
}

asio::awaitable<Status> append_to_sent(std::string address, MailProvider provider, ImapAuth auth, std::string letter,
                                       std::string message_id, std::optional<SharedBoxSender> shared_box,
                                       ImapPace pace) {
    auto servers = sync::account_servers_or_error(provider, address);
    if (!servers) co_return std::move(servers).error();
    // A line end in the id would end the command early and let the rest pass as a command of its own.
    if (auto sendable = imap::check_sendable(message_id); !sendable)
        co_return imap_error_text(std::move(sendable).failure());
    co_await pause_seconds(kSentCopyPauseSeconds, pace.wait);

    std::string login = address;
    std::optional<std::string> root;
    if (shared_box) {
        auto box_login = sync::shared_box_login(provider, address, shared_box->address);
        if (!box_login) co_return std::move(box_login).error();
        login = std::move(*box_login);
        // The Yandex shared-box login opens the box itself; others see it below its root.
        if (provider != MailProvider::Yandex) root = shared_box->root;
    }
    auto session = co_await imap_connect(servers->imap_host, servers->imap_port, std::move(login), std::move(auth),
                                         pace);
    if (!session) co_return std::move(session).error();
    auto filed = co_await file_in_sent(*session, root, std::move(letter), message_id);
    co_await imap_logout(*session, pace);
    co_return filed;
}

}  // namespace vrk::mail
