// The text preparation behind the streaming writer: whose identity the letter
// is written under, which letter is being answered, the thread text with the
// participants' context and the attached files' texts within their limit, and
// the model request built from them. Loading the letters, resolving the model
// and streaming the answer are the command's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/gateway/llm_gateway.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/letters/message_detail.hpp"
#include "core/writer/attachment_blocks.hpp"
#include "core/writer/identity.hpp"
#include "core/writer/writer_task.hpp"

namespace vrk::writer {

// The thread text with attachment texts stays within this many characters, so
// that a few large documents never crowd the letters out of the model's window.
inline constexpr std::size_t kThreadWithAttachmentsChars = 48'000;

// What the front end asked for, besides the letters.
struct WriterAsk {
    WriterTask task = WriterTask::Summary;
    std::string instruction;
    std::string selection;
    std::string draft;
    std::optional<std::string> from_account_id;
    std::optional<std::string> recipients;
    bool has_signature = false;
    std::optional<std::int64_t> reply_to;
    std::optional<std::string> stance;
};

// The identity adjusted to the account the letter is written from: for a
// summary the last letter's mailbox, otherwise `from_account_id` or else that
// mailbox. A known account gives its address and, when set, its sender name.
UserIdentity sending_identity(UserIdentity identity, const WriterAsk& ask, std::span<const mail::MessageDetail> letters,
                              std::span<const mail::AccountSummary> accounts);

// The mailbox whose model serves the request: `from_account_id`, else the
// first letter's mailbox, else none.
std::optional<std::string> model_mailbox(const WriterAsk& ask, std::span<const mail::MessageDetail> letters);

// Whether the task reads the attached files (a summary and a draft do).
bool reads_attachments(WriterTask task);

// The model request: the thread text of the letters under the adjusted
// identity, the participants' context put in front, the attachment texts (for
// the tasks that read them) behind within `attachment_limit` characters of the
// whole (none: no limit), through the writer's prompt builder.
gateway::ChatRequest writer_request(const WriterAsk& ask, std::span<const mail::MessageDetail> letters,
                                    const UserIdentity& identity, std::string_view participants_context,
                                    std::span<const AttachmentText> attachments,
                                    std::optional<std::size_t> attachment_limit = kThreadWithAttachmentsChars);

}  // namespace vrk::writer
