/*
 * Packs store reads into lambdas for run_blocking, so a request's whole context comes back from
 * one blocking job. The lambdas own their arguments and a share of the store handle, because they
 * may run after the function that built them has returned. Where a job reads several things,
 * letters come first, then mailboxes, then the identity. Only participants_context_for_prompt is a
 * coroutine: it awaits participants_context_job and drops its error, while the other jobs return
 * the awaitable of run_blocking as it is.
 */
#include "app/store_jobs/context_jobs.hpp"

#include "app/shell/store_jobs.hpp"
#include "core/mail/letters/letter_participants.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/mail/letters/thread_letters.hpp"
#include "core/persons/dossier_prompt.hpp"

namespace vrk::store_jobs {

namespace asio = boost::asio;

namespace {

// Goes into the prompt word for word above the chat text; it tells the model that agreements made
// in these chats count as the user's too.
constexpr std::string_view kTelegramHeading =
    "Переписка с участниками в Telegram (для контекста; договорённости из неё — тоже ваши):";

// A failed load is dropped together with its error, so results cannot be matched to `ids` by
// position: for 7, 8, 9 with 8 failing, the letters are 7 and 9.
std::vector<mail::MessageDetail> loadable_letters(store::Store& store, const std::vector<std::int64_t>& ids) {
    std::vector<mail::MessageDetail> letters;
    for (std::int64_t id : ids)
        if (auto letter = mail::message_detail(store, id)) letters.push_back(std::move(*letter));
    return letters;
}

}  // namespace

// The listed thread replaces the given letter instead of being added to it. A trashed letter whose
// thread still lists two others therefore yields those two without itself.
Result<std::vector<mail::MessageDetail>> thread_or_letter(store::Store& store, mail::MessageDetail letter) {
    std::vector<mail::MessageDetail> letters;
    if (!letter.summary.thread_key.empty()) {
        // A failing thread read is returned as an error; only an empty listing falls back to the
        // single letter.
        VRK_TRY_ASSIGN(letters, mail::thread_messages(store, letter.summary.account_id, letter.summary.thread_key));
    }
    // Covers both a missing thread key and an empty listing; `letter` can be moved from here
    // because nothing reads it afterwards.
    if (letters.empty()) letters.push_back(std::move(letter));
    return letters;
}

asio::awaitable<Result<persons::UserIdentity>> user_identity_job(shell::Runtime& runtime, StoreHandle store) {
    return shell::run_blocking(runtime, [store] { return persons::user_identity(*store); });
}

asio::awaitable<Result<std::vector<mail::MessageDetail>>> letters_job(shell::Runtime& runtime, StoreHandle store,
                                                                      std::vector<std::int64_t> ids) {
    // The body yields a plain vector, not a Result, so a letter's own failure has no way to reach
    // the caller.
    return shell::run_blocking(runtime, [store, ids = std::move(ids)] { return loadable_letters(*store, ids); });
}

asio::awaitable<Result<LettersWithIdentity>> letters_with_identity_job(shell::Runtime& runtime, StoreHandle store,
                                                                      std::vector<std::int64_t> ids) {
    // The return type is spelled out because the last line returns the bare struct, while a failed
    // read must leave with an error.
    return shell::run_blocking(runtime, [store, ids = std::move(ids)]() -> Result<LettersWithIdentity> {
        auto letters = loadable_letters(*store, ids);
        VRK_TRY_ASSIGN(auto identity, persons::user_identity(*store));
        return LettersWithIdentity{std::move(letters), std::move(identity)};
    });
}

asio::awaitable<Result<LettersWithAccounts>> writer_context_job(shell::Runtime& runtime, StoreHandle store,
                                                               std::vector<std::int64_t> ids) {
    return shell::run_blocking(runtime, [store, ids = std::move(ids)]() -> Result<LettersWithAccounts> {
        auto letters = loadable_letters(*store, ids);
        VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(*store));
        VRK_TRY_ASSIGN(auto identity, persons::user_identity(*store));
        return LettersWithAccounts{std::move(letters), std::move(accounts), std::move(identity)};
    });
}

asio::awaitable<Result<LettersWithAccounts>> analysis_context_job(shell::Runtime& runtime, StoreHandle store,
                                                                 std::int64_t letter_id) {
    return shell::run_blocking(runtime, [store, letter_id]() -> Result<LettersWithAccounts> {
        // This letter must load first: its account and thread key steer the next step, and its
        // failure ends the job before anything else is read.
        VRK_TRY_ASSIGN(auto letter, mail::message_detail(*store, letter_id));
        VRK_TRY_ASSIGN(auto letters, thread_or_letter(*store, std::move(letter)));
        VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(*store));
        VRK_TRY_ASSIGN(auto identity, persons::user_identity(*store));
        return LettersWithAccounts{std::move(letters), std::move(accounts), std::move(identity)};
    });
}

asio::awaitable<Result<ReminderContext>> reminder_context_job(shell::Runtime& runtime, StoreHandle store,
                                                             std::optional<std::int64_t> letter_id) {
    return shell::run_blocking(runtime, [store, letter_id]() -> Result<ReminderContext> {
        // Stays empty both when no id is given and when the letter no longer loads; the caller
        // cannot tell the two apart.
        std::optional<mail::MessageDetail> letter;
        if (letter_id)
            if (auto loaded = mail::message_detail(*store, *letter_id)) letter = std::move(*loaded);
        VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(*store));
        VRK_TRY_ASSIGN(auto identity, persons::user_identity(*store));
        return ReminderContext{std::move(letter), std::move(accounts), std::move(identity)};
    });
}

asio::awaitable<Result<std::string>> participants_context_job(shell::Runtime& runtime, StoreHandle store,
                                                             std::vector<std::string> emails,
                                                             TelegramContext telegram) {
    return shell::run_blocking(runtime, [store, emails = std::move(emails),
                                         telegram = std::move(telegram)]() -> Result<std::string> {
        VRK_TRY_ASSIGN(std::string context, persons::dossier_prompt_block(*store, emails));
        // An empty std::function throws when called, so it is tested first and counts as having no
        // chats.
        const std::string chats = telegram ? telegram(*store, emails) : std::string();
        // With dossier text D and chats C the result is D, a line break, the heading, a line
        // break, C and two line breaks; without chats D is returned unchanged.
        if (!chats.empty()) context += "\n" + std::string(kTelegramHeading) + "\n" + chats + "\n\n";
        return context;
    });
}

// `letters` is only a view and the coroutine does not start until it is awaited, so the caller
// must keep the letters alive until then. The addresses are copied out before the first
// suspension.
asio::awaitable<std::string> participants_context_for_prompt(shell::Runtime& runtime, StoreHandle store,
                                                             std::span<const mail::MessageDetail> letters,
                                                             TelegramContext telegram) {
    // Named first: GCC 12 may destroy a temporary argument of a coroutine twice.
    auto emails = mail::participant_addresses(letters);
    auto context = co_await participants_context_job(runtime, std::move(store), std::move(emails), std::move(telegram));
    co_return context ? std::move(*context) : std::string();
}

}  // namespace vrk::store_jobs
