// Fetching one letter's whole raw source by UID, leaving its read mark on the
// server as it is. Opening the session, signing out and keeping the source
// are the caller's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::mail {

// "не найдено: письмо uid <uid> на сервере"
CoreError letter_not_on_server(std::uint32_t uid);

// SELECT, then "UID FETCH <uid> (UID BODY.PEEK[])", both under the step
// "загрузка письма" of 240 s; the first whole body of the answer is the
// source. A folder whose UIDVALIDITY is no longer `uid_validity` (0: not
// known) has given the UID to another letter, so the letter counts as gone
// from the server, as it does when the answer brings no body.
boost::asio::awaitable<Result<std::string>> fetch_letter_source(ImapSession& session,
                                                                std::string folder,
                                                                std::uint32_t uid_validity,
                                                                std::uint32_t uid,
                                                                ImapPace pace = {});

}  // namespace vrk::mail
