#include "app/letters/letter_attachments.hpp"

#include <algorithm>
#include <exception>

#include "app/letters/letter_files.hpp"
#include "core/writer/attachment_letters.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;

// A job that ends abnormally costs its letter only.
std::vector<documents::FileText> texts_or_nothing(const std::string& raw) {
    try {
        auto texts = documents::letter_attachment_texts(raw);
        if (texts) return std::move(*texts);
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace

asio::awaitable<std::vector<documents::AttachmentText>> load_letter_attachments(
    const shell::AppHandle& app, shell::AppState& state,
    std::span<const mail::MessageDetail> letters) {
    std::vector<documents::AttachmentText> found;
    // One letter at a time: each fetch may open a session with the mail server.
    for (const std::size_t place : writer::attachment_letters(letters)) {
        auto raw = co_await fetch_raw_message(app, state, letters[place].summary.id);
        if (!raw) continue;
        auto texts = co_await app.runtime().run_blocking([&raw] { return texts_or_nothing(*raw); });
        for (auto& [name, text] : texts)
            found.push_back({place + 1, std::move(name), std::move(text)});
    }
    // Read from the newest letter back, told in the letters' order.
    std::ranges::stable_sort(found, {}, &documents::AttachmentText::letter);
    co_return found;
}

asio::awaitable<AttachmentsForModel> letter_attachments_for_model(
    const shell::AppHandle& app, shell::AppState& state,
    std::span<const mail::MessageDetail> letters) {
    AttachmentsForModel files;
    files.read = co_await load_letter_attachments(app, state, letters);
    files.unread = writer::unread_attachment_names(letters, files.read);
    co_return files;
}

}  // namespace vrk::letters
