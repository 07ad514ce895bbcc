// Which letters of a thread have their attached files read for a prompt, and
// which attached files the prompt can only name because they gave no text.
// Fetching and reading the files is the callers'.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/documents/attachment_texts.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::writer {

// Only the newest letters with attachments are read: each costs a fetch from
// the mail server, and the prompt has room for a few documents at most.
inline constexpr std::size_t kAttachmentLetters = 6;

// A small picture in a letter is a logo or a signature image, not a document.
inline constexpr std::int64_t kSmallPictureBytes = 80'000;

// The 0-based places of the letters whose stored attachment list is not
// empty, the last one first, at most kAttachmentLetters of them.
std::vector<std::size_t> attachment_letters(std::span<const mail::MessageDetail> letters);

// The stored names of the attachments of those letters that gave no text (the
// name of no read file), each once, the newest letter's first: empty names,
// calendar files (".ics") and small pictures (".png", ".jpg", ".jpeg", ".gif"
// under kSmallPictureBytes) left out.
std::vector<std::string> unread_attachment_names(std::span<const mail::MessageDetail> letters,
                                                 std::span<const documents::AttachmentText> read);

}  // namespace vrk::writer
