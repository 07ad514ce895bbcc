/*
 * Folds queued read-mark changes into one group per folder and state, and stores such a group over
 * a session that is already signed in. The two halves share no state: the caller passes a group's
 * uids on, together with the folder's name on the server. Storing selects the folder first,
 * because UID STORE acts on whichever folder is selected.
 */
#include "core/mail/imap/seen_flags.hpp"

#include <map>
#include <utility>

#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/uid_set.hpp"

namespace vrk::mail {

namespace asio = boost::asio;

std::vector<SeenGroup> seen_groups(std::span<const PendingSeen> batch) {
    struct Latest {
        bool seen = false;
        bool requeued = false;
    };
    // std::string compares byte by byte; false (unread) sorts before true.
    std::map<std::pair<std::string, std::uint32_t>, Latest> latest;
    // A later change replaces the whole entry, requeued included: uid 7 read and requeued, then
    // uid 7 unread and fresh, ends as unread and retriable.
    for (const auto& change : batch) latest[{change.folder, change.uid}] = Latest{change.seen, change.requeued};

    std::map<std::pair<std::string, bool>, SeenGroup> groups;
    for (const auto& [letter, state] : latest) {
        auto& group = groups[{letter.first, state.seen}];
        group.folder = letter.first;
        group.seen = state.seen;
        group.uids.push_back(letter.second);  // ascending: the map is ordered by uid within a folder
        if (!state.requeued) group.retriable.push_back(letter.second);
    }
    std::vector<SeenGroup> out;
    out.reserve(groups.size());
    for (auto& entry : groups) out.push_back(std::move(entry.second));
    return out;
}

asio::awaitable<Status> store_seen_group(ImapSession& session, std::string folder_on_server,
                                         std::vector<std::uint32_t> uids, bool seen, ImapPace pace) {
    // The arguments of each co_await are named first: g++ 12 destroys a
    // temporary that lives across a co_await twice.
    std::string select_step = "выбор папки";
    // An asio awaitable starts running only when awaited, so the deadline in timed_step covers the
    // whole command.
    auto select = select_folder(session, std::move(folder_on_server));
    auto selected = co_await timed_step(std::move(select_step), kSeenSelectSeconds, std::move(select), pace.step);
    if (!selected) co_return std::move(selected).error();
    const FlagChange change = seen ? FlagChange::Add : FlagChange::Remove;
    for (auto& set : uid_set_chunks(uids)) {
        std::string store_step = "отметка «прочитано»";
        std::string flags = "(\\Seen)";
        auto store = store_flags(session, std::move(set), change, std::move(flags));
        auto stored = co_await timed_step(std::move(store_step), kSeenStoreSeconds, std::move(store), pace.step);
        // Sets stored before this one stay applied on the server; nothing is rolled back.
        if (!stored) co_return stored;
    }
    co_return Status{};
}

}  // namespace vrk::mail
