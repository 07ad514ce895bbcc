// Opening a letter or a whole thread counts as reading it: unless the caller
// only peeks, every unread letter opened is marked read (in the store at once,
// on the server through the read-mark queue) and the letters are read again,
// so the answer shows them read. Blocking: call these from a job. Each store
// read and write holds the store lock for itself, so another request may
// change the letters in between; the answer is what the last read found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::letters {

// No letter with the id: "не найдено: письмо <id>", nothing marked. A failed
// marking is the answer, and the letter is not read again.
Result<mail::MessageDetail> open_letter(const shell::AppHandle& app, shell::AppState& state, std::int64_t id,
                                        bool peek);

// The thread's letters oldest first; the unread ones are marked one by one in
// that order, and the first failure ends the opening with its error (the
// letters marked before it stay read).
Result<std::vector<mail::MessageDetail>> open_thread(const shell::AppHandle& app, shell::AppState& state,
                                                     const std::string& account_id, const std::string& key, bool peek);

}  // namespace vrk::letters
