// The blocking jobs that gather the context of a model request from the store:
// the letters in question, the mailboxes and the user's identity. A letter
// that cannot be loaded is left out and never fails a job (except the one
// letter an analysis is about); any other store failure ends the job; the
// identity is always read last. Building the prompts is the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/shell/runtime.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/letters/message_detail.hpp"
#include "core/persons/user_identity.hpp"
#include "core/store/store.hpp"
#include "core/telegram/chat_context.hpp"

namespace vrk::store_jobs {

using StoreHandle = std::shared_ptr<store::Store>;

struct LettersWithIdentity {
    std::vector<mail::MessageDetail> letters;
    persons::UserIdentity identity;
};

struct LettersWithAccounts {
    std::vector<mail::MessageDetail> letters;
    std::vector<mail::AccountSummary> accounts;
    persons::UserIdentity identity;
};

struct ReminderContext {
    std::optional<mail::MessageDetail> letter;
    std::vector<mail::AccountSummary> accounts;
    persons::UserIdentity identity;
};

// The letter's thread as the store lists it (trash, junk, shared and pending
// letters left out), or the letter alone when it has no thread key or the
// thread lists nothing. Blocking: for the jobs' bodies.
Result<std::vector<mail::MessageDetail>> thread_or_letter(store::Store& store, mail::MessageDetail letter);

boost::asio::awaitable<Result<persons::UserIdentity>> user_identity_job(shell::Runtime& runtime, StoreHandle store);

// The letters of `ids` that load, in the order given (an id given twice
// yields its letter twice); only a job that ends abnormally fails.
boost::asio::awaitable<Result<std::vector<mail::MessageDetail>>> letters_job(shell::Runtime& runtime, StoreHandle store,
                                                                             std::vector<std::int64_t> ids);

// The same letters, and the identity.
boost::asio::awaitable<Result<LettersWithIdentity>> letters_with_identity_job(shell::Runtime& runtime,
                                                                             StoreHandle store,
                                                                             std::vector<std::int64_t> ids);

// The same with every mailbox, for the streaming writer.
boost::asio::awaitable<Result<LettersWithAccounts>> writer_context_job(shell::Runtime& runtime, StoreHandle store,
                                                                      std::vector<std::int64_t> ids);

// The letter's thread (the letter alone when it has no thread or the thread
// lists nothing), every mailbox and the identity; a missing letter fails.
boost::asio::awaitable<Result<LettersWithAccounts>> analysis_context_job(shell::Runtime& runtime, StoreHandle store,
                                                                        std::int64_t letter_id);

// The letter a reminder comes from, when it still loads, with every mailbox
// and the identity.
boost::asio::awaitable<Result<ReminderContext>> reminder_context_job(shell::Runtime& runtime, StoreHandle store,
                                                                    std::optional<std::int64_t> letter_id);

// The Telegram conversations with the persons behind the addresses, as one
// plain text for a prompt; empty when there is nothing to show. Never fails.
using TelegramContext = std::function<std::string(store::Store&, const std::vector<std::string>&)>;

// The dossier block of the addresses (passed on as given), followed by the
// Telegram section when `telegram` has something to say. A failing dossier
// read ends the job before Telegram is asked.
boost::asio::awaitable<Result<std::string>> participants_context_job(
    shell::Runtime& runtime, StoreHandle store, std::vector<std::string> emails,
    TelegramContext telegram = telegram::tg_chat_text_for_context);

// The participants' context of the letters' senders and recipients, for
// prompts about them: the empty text when the job fails, since a prompt goes
// on without it.
boost::asio::awaitable<std::string> participants_context_for_prompt(
    shell::Runtime& runtime, StoreHandle store, std::span<const mail::MessageDetail> letters,
    TelegramContext telegram = telegram::tg_chat_text_for_context);

}  // namespace vrk::store_jobs
