/*
 * Turns attached files' texts into labelled blocks, adds them to a thread or gathers them for a
 * question, and stops at the first block that would pass the character limit.
 */
#include "core/writer/attachment_blocks.hpp"

#include "core/documents/document_text.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::writer {

std::string attachment_block(const AttachmentText& file) {
    return "--- Вложение к письму [" + std::to_string(file.letter) + "]: " + file.name + " ---\n" +
           file.text + "\n\n";
}

std::string with_attachment_texts(std::string thread, std::span<const AttachmentText> attachments,
                                  std::optional<std::size_t> limit) {
    std::size_t chars = limit ? text::char_count(thread) : 0;
    for (const auto& file : attachments) {
        std::string block = attachment_block(file);
        if (limit) {
            const std::size_t block_chars = text::char_count(block);
            // With a limit of 1000, a thread of 900 and blocks of 80, 50 and 10, the first makes
            // 980 and the second would make 1030, so the loop ends and the third isn't tried. A
            // thread already over the limit comes back whole, without blocks.
            if (chars + block_chars > *limit) break;
            chars += block_chars;
        }
        thread += block;
    }
    return thread;
}

QuestionAttachments question_attachments(std::span<const AttachmentText> read,
                                         std::span<const std::string> unread) {
    QuestionAttachments out;
    std::string blocks;
    std::size_t chars = 0;
    for (const auto& file : read) {
        std::string block = attachment_block(file);
        const std::size_t block_chars = text::char_count(block);
        if (chars + block_chars > kQuestionAttachmentChars) break;
        chars += block_chars;
        blocks += block;
        const std::size_t text_chars = text::char_count(file.text);
        // A text exactly at the cap counts as cut, since its length can't show whether more
        // followed.
        out.read.push_back({file.name, text_chars, text_chars >= documents::kDocumentTextChars});
    }
    // This line isn't counted against kQuestionAttachmentChars, which bounds the blocks only.
    if (!unread.empty())
        blocks += "Вложения без текста (скан, картинка, архив — содержимое неизвестно): " +
                  text::joined(std::vector<std::string>(unread.begin(), unread.end()), ", ") +
                  "\n\n";
    out.prefix = "Тексты вложений:\n\n" + blocks;
    return out;
}

}  // namespace vrk::writer
