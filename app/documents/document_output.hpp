// A document the page holds (an edited copy, a comparison) handed to the
// desktop: saved into Downloads under a free name and shown there, or written
// among the application's opened documents and opened with the program the
// desktop assigns to it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::doc_assistant {

// The folder under the local data folder that opened documents are written
// into, each over an earlier copy of the same name.
inline constexpr const char* kOpenedDocumentsFolder = "documents";

// `data` is standard Base64 ("файл не прочитался" otherwise); answers the path
// written. A file the desktop would run is only shown in its folder. A failing
// desktop call leaves the file written and fails with its text.
boost::asio::awaitable<Result<std::string>> output_document(const shell::AppHandle& app,
                                                            std::string name, std::string data,
                                                            bool save);

}  // namespace vrk::doc_assistant
