/*
 * Chooses the identity and the mailbox for a writer request, then builds the request from thread,
 * context and attachments. The functions keep no state and do not call one another, except that
 * writer_request asks reads_attachments. It uses the identity as given, so sending_identity has to
 * run before it.
 */
#include "core/writer/writer_request.hpp"

#include <algorithm>

#include "core/writer/thread_text.hpp"
#include "core/writer/writer_prompt.hpp"

namespace vrk::writer {

UserIdentity sending_identity(UserIdentity identity, const WriterAsk& ask, std::span<const mail::MessageDetail> letters,
                              std::span<const mail::AccountSummary> accounts) {
    std::optional<std::string> account_id;
    if (ask.task != WriterTask::Summary && ask.from_account_id) account_id = ask.from_account_id;
    else if (!letters.empty()) account_id = letters.back().summary.account_id;
    if (!account_id) return identity;
    // An ID absent from `accounts` is no error: the identity goes back as it came.
    const auto account = std::ranges::find(accounts, *account_id, &mail::AccountSummary::id);
    if (account == accounts.end()) return identity;
    identity.primary = account->email;
    if (!account->sender_name.empty()) identity.name = account->sender_name;
    return identity;
}

std::optional<std::string> model_mailbox(const WriterAsk& ask, std::span<const mail::MessageDetail> letters) {
    if (ask.from_account_id) return ask.from_account_id;
    // The first letter counts here, the last in sending_identity: for a draft without
    // `from_account_id` over letters from mailboxes A, then B, the model is A's and the identity
    // B's.
    if (!letters.empty()) return letters.front().summary.account_id;
    return std::nullopt;
}

bool reads_attachments(WriterTask task) { return task == WriterTask::Summary || task == WriterTask::Draft; }

gateway::ChatRequest writer_request(const WriterAsk& ask, std::span<const mail::MessageDetail> letters,
                                    const UserIdentity& identity, std::string_view participants_context,
                                    std::span<const AttachmentText> attachments,
                                    std::optional<std::size_t> attachment_limit) {
    // A summary reads the thread as it stands; it answers nothing.
    const std::optional<std::int64_t> answered = ask.task == WriterTask::Summary ? std::nullopt : ask.reply_to;
    // The context goes in before the attachments, so it uses up part of their limit.
    std::string thread = std::string(participants_context) + thread_prompt_text(letters, identity, answered);
    if (reads_attachments(ask.task)) thread = with_attachment_texts(std::move(thread), attachments, attachment_limit);
    // The input holds only views. The strings made by `value_or` live until this full expression
    // ends, so keeping the input in a named variable would leave `recipients` and `stance`
    // dangling.
    return writer_prompt(ask.task, {.thread = thread,
                                    .identity = identity,
                                    .recipients = ask.recipients.value_or(""),
                                    .instruction = ask.instruction,
                                    .selection = ask.selection,
                                    .draft = ask.draft,
                                    .stance = ask.stance.value_or(""),
                                    .has_signature = ask.has_signature});
}

}  // namespace vrk::writer
