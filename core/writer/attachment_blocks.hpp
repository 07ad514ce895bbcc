// The attached files' texts as prompts carry them: one
// "--- Вложение к письму [n]: name ---" block per file, appended within the
// prompt's limit, and the question's "Тексты вложений:" section with the files
// it could not read. Which files are read is attachment_letters'.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/documents/attachment_texts.hpp"

namespace vrk::writer {

using documents::AttachmentText;

// The attachment blocks of a question stay within this many characters; the
// letters and the conversation need the rest of the model's window.
inline constexpr std::size_t kQuestionAttachmentChars = 36'000;

// "--- Вложение к письму [{letter}]: {name} ---\n{text}\n\n".
std::string attachment_block(const AttachmentText& file);

// The thread text with one block per file appended in order. With a limit, a
// block that would take the whole text past it is left out with every later
// one, even a short one that would still fit.
std::string with_attachment_texts(std::string thread, std::span<const AttachmentText> attachments,
                                  std::optional<std::size_t> limit);

// A file whose text went into a question, as the page is told of it.
struct QuestionFile {
    std::string name;
    std::size_t chars = 0;  // characters of its text
    bool cut = false;       // the text reached the cap of one file's text
    bool operator==(const QuestionFile&) const = default;
};

struct QuestionAttachments {
    // "Тексты вложений:\n\n", the blocks within kQuestionAttachmentChars, then
    // "Вложения без текста (…): {names}\n\n" when some files gave no text.
    std::string prefix;
    std::vector<QuestionFile> read;  // the files whose blocks went in
};

QuestionAttachments question_attachments(std::span<const AttachmentText> read,
                                         std::span<const std::string> unread);

}  // namespace vrk::writer
