/*
 * Runs single commands on an open session and turns each reply into a plain result or the user's
 * error text. Selecting and searching read their answer from the untagged responses, while flag
 * changes need only the command's success. add_flags splits its UIDs and sends each piece through
 * store_flags. UIDs belong to the selected folder, so select_folder has to come before the others.
 */
#include "core/mail/imap/folder_commands.hpp"

#include "core/mail/imap/search_response.hpp"
#include "core/mail/imap/uid_set.hpp"

namespace vrk::mail {

namespace asio = boost::asio;

asio::awaitable<Result<imap::FolderStatus>> select_folder(ImapSession& session, std::string name) {
    auto reply = co_await session.client().run(imap::Command("SELECT").string(std::move(name)));
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    co_return imap::folder_status(reply->untagged);
}

asio::awaitable<Result<std::vector<std::uint32_t>>> uid_search(ImapSession& session, imap::Command search) {
    auto reply = co_await session.client().run(search);
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    co_return imap::searched_numbers(reply->untagged);
}

asio::awaitable<Status> add_flags(ImapSession& session, const std::vector<std::uint32_t>& uids, std::string flags) {
    // An empty selection should give no sets to send; the flags are copied for each command
    // because the next may need them.
    for (auto& set : uid_set_chunks(uids)) {
        auto stored = co_await store_flags(session, std::move(set), FlagChange::Add, flags);
        if (!stored) co_return stored;
    }
    co_return Status{};
}

asio::awaitable<Status> store_flags(ImapSession& session, std::string uid_set, FlagChange change, std::string flags) {
    // The SILENT form asks the server not to report the new flags of each letter back.
    const char* item = change == FlagChange::Add ? "+FLAGS.SILENT" : "-FLAGS.SILENT";
    imap::Command command("UID STORE");
    command.atom(std::move(uid_set)).atom(item).atom(std::move(flags));
    auto reply = co_await session.client().run(command);
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    co_return Status{};
}

}  // namespace vrk::mail
