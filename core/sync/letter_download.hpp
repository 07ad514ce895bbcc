// Downloading a batch of letters for the synchronisation: the UID FETCH runs
// on the session as the listing code writes them, but the letters are parsed
// on the blocking pool, so that a batch being parsed never holds up the other
// sessions' network waits. Storing the letters is the fetch worker's.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/parse/letter_parser.hpp"

namespace vrk::sync {

// The letters of the UIDs in the selected folder, in the order the server
// answered: runs of 50 UIDs, each under its own step "загрузка писем" of
// 240 s, at most the first 196,608 bytes of each letter. A UID no longer on
// the server gives no letter; a letter the parser refuses is logged as
// "пропускаю письмо: …" and passed over. Any IMAP failure or time-out fails
// the whole call, and the letters of earlier runs are dropped with it.
boost::asio::awaitable<Result<std::vector<mail::ParsedLetter>>> download_letters(
    mail::ImapSession& session, std::vector<std::uint32_t> uids,
    boost::asio::any_io_executor blocking, mail::ImapPace pace = {});

}  // namespace vrk::sync
