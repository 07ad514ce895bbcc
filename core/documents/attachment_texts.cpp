#include "core/documents/attachment_texts.hpp"

#include "core/documents/document_text.hpp"
#include "core/mail/parse/letter_parser.hpp"

namespace vrk::documents {

Result<std::vector<FileText>> letter_attachment_texts(std::string_view raw) {
    VRK_TRY_ASSIGN(auto attachments, mail::extract_attachments(raw));
    std::vector<FileText> texts;
    for (auto& attachment : attachments) {
        const std::string_view bytes(reinterpret_cast<const char*>(attachment.bytes.data()),
                                     attachment.bytes.size());
        if (auto text = extract_document_text(attachment.name, attachment.mime, bytes))
            texts.push_back({std::move(attachment.name), std::move(*text)});
        // The bytes go as soon as they are read; a letter may carry many large files.
        attachment.bytes = {};
    }
    return texts;
}

}  // namespace vrk::documents
