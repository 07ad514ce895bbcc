// The texts of a letter's attached files, as model prompts take them: the
// attachments taken out of the letter's raw source and each read as a
// document. Fetching the source and choosing the letters are the callers'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::documents {

// One attached file that has a text.
struct FileText {
    std::string name;
    std::string text;
    bool operator==(const FileText&) const = default;
};

// A readable attachment of one of the letters a prompt is about.
struct AttachmentText {
    std::size_t letter = 0;  // 1-based place of its letter in the caller's list
    std::string name;
    std::string text;  // never empty, at most kDocumentTextChars characters
    bool operator==(const AttachmentText&) const = default;
};

// Every attachment of the raw letter that has a text, in the letter's order;
// files without one are left out. Fails with the parse error
// "разбор письма: не MIME" when the bytes are no message. Blocking.
Result<std::vector<FileText>> letter_attachment_texts(std::string_view raw);

}  // namespace vrk::documents
