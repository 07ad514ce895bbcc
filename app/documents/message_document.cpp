/*
 * Resolves a document source to a name and bytes, then refuses names that are not Word documents.
 * fetch() picks one source by a fixed precedence and leaves the work to letter_attachment or
 * inline_document. The name is checked afterwards in one place, so both routes obey the same rule.
 */
#include "app/documents/message_document.hpp"

#include "app/letters/letter_files.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"

namespace vrk::doc_assistant {
namespace {

namespace asio = boost::asio;

// Ends in .docx, so data sent without a name passes the check in open_message_document.
constexpr const char* kDefaultName = "документ.docx";

asio::awaitable<Result<MessageDocument>> letter_attachment(const shell::AppHandle& app,
                                                           shell::AppState& state,
                                                           std::int64_t letter_id,
                                                           std::uint64_t index) {
    auto source = co_await letters::fetch_raw_message(app, state, letter_id);
    if (!source) co_return std::move(source).error();
    auto attachments = co_await shell::run_blocking(
        app.runtime(), [&source] { return mail::extract_attachments(*source); });
    if (!attachments) co_return std::move(attachments).error();
    // The index counts from zero: with two attachments, 0 and 1 are valid and 2 is not found.
    if (index >= attachments->size()) co_return CoreError::not_found("вложение");
    // A mutable reference into the local list, so that the name can be moved out below.
    auto& file = (*attachments)[index];
    co_return MessageDocument{std::move(file.name),
                              std::string(file.bytes.begin(), file.bytes.end()), letter_id};
}

// Requires `src.data` to be set, which fetch() tests before calling. The result carries no letter
// id, as the bytes came from the page.
Result<MessageDocument> inline_document(const DocSrc& src) {
    auto bytes = text::base64_decode(text::trim(*src.data));
    if (!bytes) return CoreError::other("файл не прочитался");
    return MessageDocument{src.name.value_or(kDefaultName),
                           std::string(bytes->begin(), bytes->end()), std::nullopt};
}

asio::awaitable<Result<MessageDocument>> fetch(const shell::AppHandle& app, shell::AppState& state,
                                               const DocSrc& src) {
    // Tests that both values are present, not what they hold, so index 0 counts as an attachment.
    const bool attachment = src.message_id && src.index;
    if (src.data) {
        // A letter's attachment wins over data the page sent along with it.
        if (attachment)
            co_return co_await letter_attachment(app, state, *src.message_id, *src.index);
        co_return inline_document(src);
    }
    // Reached only without data: a chat or Telegram document whose bytes the page sent is handled
    // above and not refused.
    if (src.chat_account && src.event_id) co_return CoreError::other(kChatDocumentUnavailable);
    if (src.tg_chat && src.tg_id) co_return CoreError::other(kTelegramDocumentUnavailable);
    if (attachment) co_return co_await letter_attachment(app, state, *src.message_id, *src.index);
    co_return CoreError::not_found("документ");
}

}  // namespace

std::optional<std::string> word_document_refusal(std::string_view name) {
    const std::string lower = text::ascii_lower(name);
    if (lower.ends_with(".docx") || lower.ends_with(".docm")) return std::nullopt;
    // Old .doc files get advice of their own because converting them helps; other names, including
    // those with no extension, get the general message.
    if (lower.ends_with(".doc"))
        return "это старый формат Word (.doc) — откройте его в Word или МойОфис и сохраните как "
               ".docx, затем "
               "повторите";
    return "править и сверять можно документы Word (.docx)";
}

asio::awaitable<Result<MessageDocument>> open_message_document(const shell::AppHandle& app,
                                                               shell::AppState& state,
                                                               const DocSrc& src) {
    auto document = co_await fetch(app, state, src);
    if (!document) co_return document;
    // Comes after the fetch because an attachment's name is known only once the letter has been
    // parsed.
    if (auto refusal = word_document_refusal(document->name))
        co_return CoreError::other(std::move(*refusal));
    co_return document;
}

}  // namespace vrk::doc_assistant
