// Files the desktop's default handler would run rather than show: launchers
// (.desktop), scripts, programs, self-contained images (AppImage) and
// installable packages. Opening such a file from a letter would run what a
// stranger sent; the caller shows it in its folder instead.
#pragma once

#include <string_view>

namespace vrk::platform {

// Judged by the file's name (its extension, in any letter case), the type the
// letter declared for it, and its first bytes (a program's or script's magic,
// a launcher's "[Desktop Entry]"): any one of the three is enough.
bool runs_when_opened(std::string_view file_name, std::string_view declared_type,
                      std::string_view content);

}  // namespace vrk::platform
