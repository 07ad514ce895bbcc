// The letter that carries a meeting's files alone, for mailboxes whose
// calendar server delivers the invitations itself (the invitation has no room
// for them there). The invitation letters themselves are
// meeting_invitation.hpp's and meeting_edit_letters.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::invitations {

struct MeetingMaterials {
    std::vector<mail::OutAttachment> files;  // in the order the letter attaches them
    std::vector<std::string> recipients;
    std::string title;
    std::string when;      // the meeting's date and time as the caller wrote it
    bool updated = false;  // the files of a changed meeting
};

// "Материалы к встрече: …" (or "… обновлены: …" for a changed meeting) with
// the files attached and no calendar part.
mail::Outgoing meeting_materials_letter(const MeetingMaterials& materials);

// Sends that letter from the mailbox within the sending minute. No recipient
// or no file sends nothing and is no failure; a sign-in or sending failure is
// the answer.
boost::asio::awaitable<Status> send_meeting_materials(const shell::AppHandle& app,
                                                      const mail::AccountSummary& sender,
                                                      MeetingMaterials materials);

}  // namespace vrk::invitations
