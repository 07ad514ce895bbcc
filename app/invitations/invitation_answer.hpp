// Answering a meeting invitation: the answer is stored at once; in the
// background it is written into the mailbox's CalDAV calendar
// (calendar_answer.hpp) and the organiser is sent a REPLY letter from the
// mailbox, whose outcome reaches the page as "rsvp-sent". The REPLY text is
// core/calendar/ics/reply_ics.hpp; sending is app/letters/letter_sending.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::invitations {

// Stores `response` for the mailbox's event `uid`, starts its calendar write
// and answers before any letter goes out. No letter is due for a demo mailbox or an event without
// organiser ("rsvp-sent" {uid, ok, demo}) nor when the organiser is one of the
// user's own addresses ({uid, ok, self}); otherwise the letter is sent within
// a minute, and "rsvp-sent" says {uid, ok} or {uid, ok: false, error}, a
// failed letter putting the earlier answer back. An unknown event fails with
// "не найдено: событие" and stores nothing.
boost::asio::awaitable<Status> respond_event(const shell::AppHandle& app, shell::AppState& state,
                                             std::string account_id, std::string uid, std::string response);

}  // namespace vrk::invitations
