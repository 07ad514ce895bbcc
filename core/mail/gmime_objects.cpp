/*
 * Initialises GMime behind a once flag, so concurrent first callers wait.
 */
#include "core/mail/gmime_objects.hpp"

#include <mutex>

namespace vrk::mail {

void ensure_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace vrk::mail
