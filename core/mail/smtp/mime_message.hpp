// An outgoing letter as the bytes handed to the SMTP server: headers, the tree
// of parts (plain text, HTML with pictures, a calendar, attachments) and a new
// Message-ID. Texts that came from received mail (subject, In-Reply-To,
// References, names) never reach a header with a line break in them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::mail {

struct MimeMessage {
    std::string bytes;       // the complete message, CRLF line ends
    std::string message_id;  // "<uuid@domain>", angle brackets included
};

// Fails with the message-parse kind: a recipient that is no mailbox, no
// recipient in To, a sender address that is no address, attachment data
// that is not base64.
Result<MimeMessage> build_mime_message(std::string_view sender_name, std::string_view sender_address,
                                       const Outgoing& letter);

// Why the text is no bare address (local part, "@", domain), in the words of
// the recipient reader; nothing when it is one. Also keeps anything that could
// end an SMTP command line out of the envelope.
std::optional<const char*> bare_address_problem(std::string_view address);

// The text as one header line: each CR, LF or CR LF becomes a blank, so a
// received text can never start a header of its own.
std::string one_header_line(std::string_view text);

}  // namespace vrk::mail
