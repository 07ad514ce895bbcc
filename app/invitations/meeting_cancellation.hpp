// Calling off a meeting the user organised: the refusals (not found, not the
// organiser, the organiser's mailbox not connected), the meeting and its
// copies in the user's other mailboxes moved to the trash, and then, detached,
// the CANCEL letter to the attendees and the deletion on the calendar server,
// whose outcome reaches the page as "event-cancel". The CANCEL text is
// core/calendar/ics/cancel_ics.hpp; the trash filing core/calendar/event_deletion.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::invitations {

// Answers the meeting's conference link (nothing when it has none) once the
// meeting is in the trash, before any letter goes out. Refusals change
// nothing: "не найдено: встреча", the account's own not-found error, "чаты:
// отменить может только организатор — …" and "чаты: встреча создана с адреса
// …". The letter goes from the organiser's mailbox to every attendee but that
// mailbox, unless the mailbox is a demo one or its Yandex calendar, which holds
// the meeting, tells the attendees itself. Exactly one "event-cancel" {uid,
// summary, ok, error} follows every successful call.
boost::asio::awaitable<Result<std::optional<std::string>>> cancel_meeting(const shell::AppHandle& app,
                                                                         shell::AppState& state,
                                                                         std::string account_id, std::string uid);

}  // namespace vrk::invitations
