// The attached files of a thread's letters, read for a model prompt: the
// newest letters with attachments fetched one after another, their files taken
// out and read as text on the blocking pool. Never a failure: what cannot be
// fetched or read is simply missing. Building the prompt is the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <span>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/documents/attachment_texts.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::letters {

// The texts of the attachments of the last letters with attachments (at most
// writer::kAttachmentLetters), in the letters' order, each letter's files in
// its own order. A letter whose source cannot be had (no connection, a demo
// mailbox, gone from the server) or is no message gives nothing.
boost::asio::awaitable<std::vector<documents::AttachmentText>> load_letter_attachments(
    const shell::AppHandle& app, shell::AppState& state,
    std::span<const mail::MessageDetail> letters);

// What a question can tell the model of the attached files.
struct AttachmentsForModel {
    std::vector<documents::AttachmentText> read;
    std::vector<std::string> unread;  // names of files with no text it could read
};

boost::asio::awaitable<AttachmentsForModel> letter_attachments_for_model(
    const shell::AppHandle& app, shell::AppState& state,
    std::span<const mail::MessageDetail> letters);

}  // namespace vrk::letters
