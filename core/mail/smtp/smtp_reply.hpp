// An SMTP server's reply as values, and the reading of its lines: the
// three-digit code, the "NNN-" lines that continue it and the "NNN " line
// that ends it, and the capabilities an EHLO reply announces. Knows nothing of
// sockets; smtp_client.cpp cuts the stream into lines and feeds them here.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::mail::smtp {

struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // the text after "NNN-" or "NNN "
    std::size_t bytes = 0;           // of every line read so far, for the reply's bound

    // "250 first line second line", for errors.
    std::string text() const;
};

// Adds one line of a reply, its CR LF taken off. Answers whether it was the
// reply's last line; a line that is no reply line, or whose code differs from
// the reply's earlier lines, is an error of the IMAP kind (the server is then
// not to be trusted further); so is a reply that runs past its bound of
// lines or bytes.
Result<bool> add_reply_line(Reply& reply, std::string_view line);

// The capabilities of an EHLO reply, upper-cased; AUTH's mechanisms as "AUTH <name>".
std::set<std::string> ehlo_capabilities(const Reply& ehlo);

}  // namespace vrk::mail::smtp
