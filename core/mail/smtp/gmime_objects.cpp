#include "core/mail/smtp/gmime_objects.hpp"

#include <mutex>

namespace vrk::mail {

void gmime_ready() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace vrk::mail
