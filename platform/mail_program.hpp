// The desktop's default mail program: which program opens "mailto:" links, and
// making it this one. On Linux that is the MIME default of the scheme type
// x-scheme-handler/mailto, which GIO reads and writes in the user's mimeapps.list;
// making this program the default first writes its .desktop file (in the user's
// applications folder) so that the desktop knows how to start it with a link.
#pragma once

#include <optional>
#include <string>

namespace vrk::platform {

struct MailProgramState {
    bool supported = false;
    bool is_default = false;
    std::string current;  // the name of the program that opens mailto links now; empty: none
};

// `desktop_id` is this program's .desktop file name ("vorna-mail.desktop").
MailProgramState mail_program_state(const std::string& desktop_id);

// Writes the .desktop file (name `desktop_id`, program name `name`, started as
// `executable` with the link as its one argument) and makes it the default.
// Nothing, or the text of why it could not.
std::optional<std::string> make_default_mail_program(const std::string& desktop_id, const std::string& name,
                                                     const std::string& executable);

}  // namespace vrk::platform
