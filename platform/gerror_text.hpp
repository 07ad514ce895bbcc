// GLib reports failures as GError objects that the receiver must free; the
// platform code turns them into the text its callers put into Russian errors.
#pragma once

#include <glib.h>

#include <string>

namespace vrk::platform {

// The error's message (without the D-Bus name GIO puts before a remote
// peer's message), freeing the error; "неизвестная ошибка" for null.
std::string take_gerror_text(GError* error);

}  // namespace vrk::platform
