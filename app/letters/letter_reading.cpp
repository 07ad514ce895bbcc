/*
 * Wraps the store reads in marking: apply_seen changes the store and queues the server's flag, and
 * the second read picks the change up.
 */
#include "app/letters/letter_reading.hpp"

#include "app/letters/read_flags.hpp"
#include "app/letters/reading_jobs.hpp"

namespace vrk::letters {

Result<mail::MessageDetail> open_letter(const shell::AppHandle& app, shell::AppState& state, std::int64_t id,
                                        bool peek) {
    VRK_TRY_ASSIGN(mail::MessageDetail first, message_job(state.store(), id));
    if (peek) return first;
    // A letter already read queues nothing for the server.
    if (!first.summary.seen) VRK_TRY(apply_seen(app, state, id, true));
    return message_job(state.store(), id);
}

Result<std::vector<mail::MessageDetail>> open_thread(const shell::AppHandle& app, shell::AppState& state,
                                                     const std::string& account_id, const std::string& key, bool peek) {
    VRK_TRY_ASSIGN(auto first, thread_job(state.store(), account_id, key));
    if (peek) return first;
    // Walks the first read's list, so a letter that joins the thread meanwhile is not marked here.
    for (const auto& letter : first)
        if (!letter.summary.seen) VRK_TRY(apply_seen(app, state, letter.summary.id, true));
    return thread_job(state.store(), account_id, key);
}

}  // namespace vrk::letters
