// One poll: at most one sign-in (none with a session in the slot), one folder
// lookup, and per folder one SELECT, one UID SEARCH and one fetch of at most 15
// letters. Marking the letter read or moving it out of spam is best effort: the
// code has been found either way.
#include "core/mail/imap/login_code.hpp"

#include <algorithm>
#include <vector>

#include "core/log/module_log.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/mail/parse/address_lists.hpp"
#include "core/sync/account_servers.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kSignInSeconds = 30;
constexpr std::uint64_t kSearchSeconds = 40;
// A letter dated up to 120 s before the request still counts: with since = 1000000, one dated
// 999880 passes and one dated 999879 does not.
constexpr std::int64_t kFreshnessSeconds = 120;
// Both caps stay below a fetch run of 50, so fetch_batch gets by with a single run.
constexpr std::size_t kNewestWithSender = 15;
constexpr std::size_t kNewestWithoutSender = 8;

struct Found {
    std::uint32_t uid = 0;
    std::string subject;
    std::int64_t date = 0;
};

// The first folder with a match ends the search, so a code in INBOX wins even when the junk folder
// holds a fresher one.
asio::awaitable<Result<std::optional<std::string>>> search_folders(ImapSession& session, const CodeLetterSearch& search,
                                                                   const std::string& sender, ImapPace pace) {
    std::vector<std::string> folders;
    folders.emplace_back("INBOX");
    if (search.also_junk) {
        auto junk = co_await find_special_folder(session, std::nullopt, "junk");
        if (!junk) co_return std::move(junk).error();
        if (*junk) folders.push_back(std::move(**junk));
    }
    imap::Command criteria("UID SEARCH");
    // SINCE knows only whole days; the cut to the second is made on the fetched letters below.
    criteria.atom("SINCE").atom(code_search_date(search.since));
    if (!sender.empty()) criteria.atom("FROM").string(sender);
    const std::size_t newest = sender.empty() ? kNewestWithoutSender : kNewestWithSender;

    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::string& folder = folders[index];
        auto status = co_await select_folder(session, folder);
        if (!status) co_return std::move(status).error();
        if (status->exists == 0) continue;
        auto uids = co_await uid_search(session, criteria);
        if (!uids) co_return std::move(uids).error();
        if (uids->empty()) continue;
        // UIDs grow as letters arrive, so after the sort the last ones are the newest: from 7, 3,
        // 9 a cap of 2 would take 9 and 7. The min keeps the range inside a shorter answer.
        std::sort(uids->begin(), uids->end());
        std::vector<std::uint32_t> latest(uids->rbegin(), uids->rbegin() + std::min(newest, uids->size()));
        auto letters = co_await fetch_batch(session, std::move(latest), pace);
        if (!letters) co_return std::move(letters).error();

        std::optional<Found> chosen;
        for (const auto& letter : *letters) {
            if (letter.date < search.since - kFreshnessSeconds || !search.accept(letter.subject)) continue;
            // On equal dates the letter later in the server's answer wins.
            if (!chosen || letter.date >= chosen->date) chosen = Found{letter.uid, letter.subject, letter.date};
        }
        if (!chosen) continue;
        const std::vector<std::uint32_t> chosen_uid(1, chosen->uid);
        // INBOX went into the list first, so index 0 means the letter is already in place and only
        // gets \Seen; for the junk folder, move_or_copy does its own SELECT.
        if (index == 0) {
            if (auto reselected = co_await select_folder(session, "INBOX"))
                (void)co_await add_flags(session, chosen_uid, "(\\Seen)");
        } else {
            (void)co_await move_or_copy(session, folder, chosen_uid, "INBOX");
        }
        co_return std::optional<std::string>(std::move(chosen->subject));
    }
    co_return std::optional<std::string>();
}

}  // namespace

// SINCE compares the server's calendar date without time or zone, so the extra day keeps letters
// that a server behind UTC files under the day before, and those of the 120 s margin across
// midnight.
std::string code_search_date(std::int64_t since) { return imap::search_date(since - 86400); }

asio::awaitable<std::optional<std::string>> find_code_letter(CodeLetterSearch search, std::optional<ImapSession>& slot,
                                                             ImapPace pace) {
    auto log = log::module_logger("imap");
    if (search.provider == MailProvider::Demo) co_return std::nullopt;
    // The slot's session is this call's from here on; it goes back only after a poll that found nothing.
    std::optional<ImapSession> session = std::move(slot);
    // Moving from an optional leaves it engaged with a moved-from session; the reset is what makes
    // the slot empty on every later failure path.
    slot.reset();
    auto servers = sync::account_servers_or_error(search.provider, search.address);
    if (!servers) {
        log->info("письмо с кодом {}: {}", search.account_id, servers.error().text());
        co_return std::nullopt;
    }
    const std::string sender = bare_address(search.sender);

    if (!session) {
        auto opened = co_await timed_step(
            "вход в ящик", kSignInSeconds,
            imap_connect(servers->imap_host, servers->imap_port, search.address, search.auth, pace), pace.step);
        if (!opened) {
            log->info("письмо с кодом {}: {}", search.account_id, opened.error().text());
            co_return std::nullopt;
        }
        session.emplace(std::move(*opened));
    }

    // These 40 s cover everything in search_folders: both folders, and the marking or the move as
    // well.
    auto found = co_await timed_step("поиск письма с кодом", kSearchSeconds,
                                     search_folders(*session, search, sender, pace), pace.step);
    if (!found) {
        log->info("письмо с кодом {}: {}", search.account_id, found.error().text());
        co_return std::nullopt;  // the session is dropped without LOGOUT: it may be out of step
    }
    // The outer Result tells of a failure, the inner optional of no match; only the latter hands
    // the session back.
    if (!*found) {
        slot = std::move(session);
        co_return std::nullopt;
    }
    co_await imap_logout(*session, pace);
    co_return std::move(*found);
}

}  // namespace vrk::mail
