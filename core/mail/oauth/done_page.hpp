// What the browser sees at the end of a mailbox's OAuth sign-in: the one HTTP
// response the loopback listener writes back to the redirected request. Which
// outcome to show is the sign-in's decision; listening is not here.
#pragma once

#include <string>

namespace vrk::mail {

// The complete response (status line, headers, the page), status 200 for both
// outcomes so that every browser shows the page.
std::string oauth_done_page(bool success);

}  // namespace vrk::mail
