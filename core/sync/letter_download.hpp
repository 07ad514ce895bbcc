// Downloading a batch of letters for the synchronisation, in two halves that
// run apart: the UID FETCH on the session (network only, as the listing code
// writes it) and the parsing, which the caller runs on the blocking pool while
// the session already fetches the next batch. Storing the letters is the fetch
// worker's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/parse/letter_parser.hpp"

namespace vrk::sync {

// The letters of the UIDs in the selected folder as the server sent them, in
// its order: runs of 50 UIDs, each under its own step "загрузка писем" of
// 240 s, at most the first 196,608 bytes of each letter. A UID no longer on
// the server gives no letter. Any IMAP failure or time-out fails the whole
// call, and the letters of earlier runs are dropped with it.
boost::asio::awaitable<Result<std::vector<mail::imap::FetchedLetter>>> fetch_raw_letters(
    mail::ImapSession& session, std::vector<std::uint32_t> uids, mail::ImapPace pace = {});

// The letters parsed, with their index words split, in the order given; a
// letter the parser refuses is logged as "пропускаю письмо: …" and passed
// over. The bytes of each letter are released once it is parsed. Blocks for
// as long as the parsing takes.
std::vector<mail::ParsedLetter> parse_raw_letters(std::span<mail::imap::FetchedLetter> raw);

}  // namespace vrk::sync
