/*
 * Consumes a GError: callers must not touch it afterwards.
 */
#include "platform/gerror_text.hpp"

#include <gio/gio.h>

namespace vrk::platform {

std::string take_gerror_text(GError* error) {
    if (!error) return "неизвестная ошибка";
    // Stripping rewrites error->message in place, so it precedes the copy.
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    std::string text = error->message ? error->message : "неизвестная ошибка";
    g_error_free(error);
    return text;
}

}  // namespace vrk::platform
