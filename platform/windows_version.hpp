// The operating-system line of a problem report. The report's field is the
// Windows version on the product's first platform; here the same line is made
// of the Linux distribution's name (os-release) and the kernel (uname), so
// support reads what the user actually runs.
#pragma once

#include <string>
#include <string_view>

namespace vrk::platform {

// "<distribution>, <kernel name> <kernel release> (<machine>)", for example
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)". The
// distribution is PRETTY_NAME, else NAME with VERSION; without either the line
// starts at the kernel. Never fails: what cannot be read stays out.
std::string windows_version();

// The line from the text of an os-release file and the uname fields.
std::string os_line(std::string_view os_release, std::string_view kernel, std::string_view release,
                    std::string_view machine);

}  // namespace vrk::platform
