/*
 * Gives single store operations their blocking jobs, with small decisions added where the
 * operation alone does not answer the question. Some bodies forward one call; others search the
 * CalDAV links of an account, look a letter up before acting on it or carry a file's fields into a
 * plain record. Not finding something is a successful answer, empty or false, in the link and
 * letter searches, while a failing store call remains an error. request_proposal_job has no body
 * of its own to run: it adjusts its input and goes through model_proposal_job.
 */
#include "app/store_jobs/single_store_jobs.hpp"

#include "app/shell/store_jobs.hpp"
#include "core/calendar/event_files.hpp"
#include "core/mail/analysis/analysis_selection.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/mail/letters/letter_lookups.hpp"
#include "core/persons/vip_nudge.hpp"

namespace vrk::store_jobs {

namespace asio = boost::asio;

asio::awaitable<Result<EventFileText>> event_file_read_job(shell::Runtime& runtime, StoreHandle store,
                                                          std::string account_id, std::string uid,
                                                          std::string file_id) {
    return shell::run_blocking(runtime, [store, account_id = std::move(account_id), uid = std::move(uid),
                                         file_id = std::move(file_id)]() -> Result<EventFileText> {
        VRK_TRY_ASSIGN(auto file, calendar::read_event_file(*store, account_id, uid, file_id));
        // `file` is local to the job, so its name, type and data are moved out; a large file is
        // not copied again here.
        return EventFileText{std::move(file.name), std::move(file.mime), std::move(file.data)};
    });
}

// Returns the first link whose account id matches exactly, enabled or not; a caller that needs a
// working link must look at its `enabled` field.
asio::awaitable<Result<std::optional<calendar::caldav::CalDavAccount>>> caldav_account_job(shell::Runtime& runtime,
                                                                                          StoreHandle store,
                                                                                          std::string account_id) {
    return shell::run_blocking(runtime, [store, account_id = std::move(account_id)]()
                                            -> Result<std::optional<calendar::caldav::CalDavAccount>> {
        VRK_TRY_ASSIGN(auto links, calendar::caldav::list_caldav_accounts(*store));
        // Iterates by non-const reference so that the match can be moved out of the local list,
        // which is dropped right after.
        for (auto& link : links)
            if (link.account_id == account_id) return std::optional(std::move(link));
        // No match is a success holding an empty optional, so callers must check twice: first the
        // Result, then the optional.
        return std::optional<calendar::caldav::CalDavAccount>();
    });
}

// One link is enough, but it must meet all three conditions itself: an enabled link to another
// server and a disabled Yandex link on the same account give false. The text is sought anywhere in
// the URL and in lower case only.
asio::awaitable<Result<bool>> yandex_caldav_job(shell::Runtime& runtime, StoreHandle store, std::string account_id) {
    return shell::run_blocking(runtime, [store, account_id = std::move(account_id)]() -> Result<bool> {
        VRK_TRY_ASSIGN(auto links, calendar::caldav::list_caldav_accounts(*store));
        for (const auto& link : links)
            if (link.account_id == account_id && link.enabled && link.url.find("yandex") != std::string::npos)
                return true;
        return false;
    });
}

// False means that no letter has this message id and nothing was stopped; true comes only after
// the stop succeeded. A failure of the lookup or of the stop is an error, never false.
asio::awaitable<Result<bool>> vip_stop_mid_job(shell::Runtime& runtime, StoreHandle store, std::string mid,
                                              std::int64_t now) {
    return shell::run_blocking(runtime, [store, mid = std::move(mid), now]() -> Result<bool> {
        VRK_TRY_ASSIGN(auto letter, mail::message_by_message_id(*store, mid));
        // Has to precede the next step, which dereferences `letter`.
        if (!letter) return false;
        VRK_TRY(persons::vip_nudge_stop(*store, *letter, now));
        return true;
    });
}

asio::awaitable<Result<mail::EmbeddingCounts>> semantic_counts_job(shell::Runtime& runtime, StoreHandle store) {
    return shell::run_blocking(runtime, [store] { return mail::embedding_counts(*store); });
}

asio::awaitable<Result<bool>> was_analyzed_job(shell::Runtime& runtime, StoreHandle store, std::int64_t letter_id) {
    return shell::run_blocking(runtime, [store, letter_id] { return mail::is_analyzed(*store, letter_id); });
}

// Returns a bare Status, as there is nothing to hand back; `now` comes from the caller, so the
// mark carries the command's time and not the moment the job ran.
asio::awaitable<Status> mark_analyzed_job(shell::Runtime& runtime, StoreHandle store, std::int64_t letter_id,
                                          std::int64_t now) {
    return shell::run_blocking(runtime, [store, letter_id, now] { return mail::mark_analyzed(*store, letter_id, now); });
}

// `dry` is passed on unchanged and the counts come back for either value.
asio::awaitable<Result<mail::AiResultCounts>> clear_model_results_job(shell::Runtime& runtime, StoreHandle store,
                                                                     bool dry) {
    return shell::run_blocking(runtime, [store, dry] { return mail::reset_ai_results(*store, dry); });
}

asio::awaitable<Result<std::string>> contact_name_job(shell::Runtime& runtime, StoreHandle store, std::string email) {
    return shell::run_blocking(runtime, [store, email = std::move(email)] { return mail::contact_name(*store, email); });
}

// `find` is owned by the lambda and reaches the save as it was given; no field is checked or
// filled in here.
asio::awaitable<Result<proposals::ProposalSaveOutcome>> model_proposal_job(shell::Runtime& runtime, StoreHandle store,
                                                                          std::string account_id,
                                                                          proposals::LetterFind find, std::int64_t now) {
    return shell::run_blocking(runtime, [store, account_id = std::move(account_id), find = std::move(find), now] {
        return proposals::save_model_proposal(*store, account_id, find, now);
    });
}

asio::awaitable<Result<proposals::ProposalSaveOutcome>> request_proposal_job(shell::Runtime& runtime,
                                                                            StoreHandle store, std::string account_id,
                                                                            proposals::LetterFind find,
                                                                            std::int64_t now) {
    // Overrides whatever the model put there: a find of another kind with has_time true is saved
    // as "request" with has_time false. The other fields stay as they were, and since `find` is a
    // by-value parameter the caller's own object is not changed by these assignments.
    find.kind = "request";
    find.has_time = false;
    return model_proposal_job(runtime, std::move(store), std::move(account_id), std::move(find), now);
}

}  // namespace vrk::store_jobs
