// Reading a folder's letters: every UID with the folder's UIDVALIDITY, and the
// letters of a list of UIDs fetched in runs of 50 (at most the first 192 KiB
// of each) and parsed as they arrive, or a run and the parsing taken apart for
// a caller that parses elsewhere. Storing them is the synchronisation's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/parse/letter_parser.hpp"

namespace vrk::mail {

// Letters per UID FETCH, and the bytes fetched of each (a letter beyond them
// is stored incomplete and loaded whole when opened).
inline constexpr std::size_t kFetchRunLetters = 50;
inline constexpr std::size_t kFetchedLetterBytes = 196608;

struct FolderUids {
    std::vector<std::uint32_t> uids;  // in no defined order
    std::uint32_t uid_validity = 0;   // 0 when the server reports none
};

// SELECT, then UID SEARCH ALL unless the folder is empty; both under the step
// "список писем" of 120 s.
boost::asio::awaitable<Result<FolderUids>> search_uids(ImapSession& session, std::string folder,
                                                       ImapPace pace = {});

// The letters of the UIDs in the selected folder, in the order the server
// answered; each run of 50 under its own step "загрузка писем" of 240 s. A UID
// that no longer exists gives no letter; a letter the parser rejects is logged
// and passed over. Any IMAP failure or time-out fails the whole call.
boost::asio::awaitable<Result<std::vector<ParsedLetter>>> fetch_batch(ImapSession& session,
                                                                      std::vector<std::uint32_t> uids,
                                                                      ImapPace pace = {});

// One run of at most 50 UIDs, fetched under the step "загрузка писем" of 240 s:
// each letter of the answer that carries its UID and body goes to `take` as it
// arrives (flag news and letters expunged meanwhile do not), only for the UIDs
// of the run and once for each; a body longer than twice the bytes asked for
// fails the run. Parsing them, now or later, is the caller's.
boost::asio::awaitable<Status> fetch_letter_run(ImapSession& session, std::span<const std::uint32_t> run,
                                                std::function<void(imap::FetchedLetter&&)> take, ImapPace pace);

// A letter of such a run parsed; its size is RFC822.SIZE, else the bytes
// received, and it is complete when all of them came.
Result<ParsedLetter> parse_fetched_letter(const imap::FetchedLetter& fetched);

}  // namespace vrk::mail
