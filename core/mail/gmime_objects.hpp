// Owning GMime objects from C++ and starting the library once for the whole
// process, whichever thread gets there first. Shared by the letter parser and
// the letter builder.
#pragma once

#include <gmime/gmime.h>

#include <memory>

namespace vrk::mail {

// g_mime_init, exactly once per process; cheap to call again.
void ensure_gmime();

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

// One reference to a GObject, dropped with the pointer.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
GObjectPtr<T> take_object(T* object) {
    return GObjectPtr<T>(object);
}

}  // namespace vrk::mail
