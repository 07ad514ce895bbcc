#include "core/mail/smtp/gmime_objects.hpp"

#include "core/mail/parse/mime_part.hpp"

namespace vrk::mail {

// The builder and the parser share one start of the library.
void gmime_ready() { ensure_gmime(); }

}  // namespace vrk::mail
