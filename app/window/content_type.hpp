// The Content-Type of a served file: from the file's first bytes when they
// carry a known signature (except for ".svg" paths, which are text), else from
// the requested path's extension, with "text/html" for anything unknown. The
// requested path decides, not the key a fallback found.
#pragma once

#include <string_view>

namespace vrk::window {

std::string_view content_type_for(std::string_view requested_path, std::string_view bytes);

}  // namespace vrk::window
