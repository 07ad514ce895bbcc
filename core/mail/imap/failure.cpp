/*
 * Turns a failure into one line of text: a prefix for its kind, then the stored detail.
 */
#include "core/mail/imap/failure.hpp"

namespace vrk::mail::imap {

std::string Failure::text() const {
    switch (kind) {
        case Kind::No: return "no response: " + detail;
        case Kind::Bad: return "bad response: " + detail;
        case Kind::Io: return "io: " + detail;
        case Kind::ConnectionLost: return detail.empty() ? "connection lost" : "connection lost: " + detail;
        case Kind::Parse: return "parse: " + detail;
        case Kind::Validate: return "validate: " + detail;
        // Any detail is left out here.
        case Kind::Append: return "could not append mail to mailbox";
    }
    // Reached only if kind holds none of the listed values.
    return detail;
}

}  // namespace vrk::mail::imap
