/*
 * Turns a letter's raw source into what the user asked for, either one attachment as a file on
 * disk or the complete letter in the store. Both entry points get the source through
 * fetch_raw_message and hand parsing, file and store work to the runtime's blocking jobs, so the
 * coroutine only waits for them. Each step's failure ends the call with that step's error. What an
 * earlier step wrote, such as a file or stored bodies, stays.
 */
#include "app/letters/letter_opening.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/letters/letter_files.hpp"
#include "app/shell/free_file_names.hpp"
#include "core/calendar/invitation_import.hpp"
#include "core/mail/accounts/mailbox_rows.hpp"
#include "core/mail/letters/letter_storing.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/mail/letters/source_cache.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "platform/launchable_files.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// A view over the same bytes with no copy, so it holds only while the vector lives unchanged.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// `name` is already a safe file name.
asio::awaitable<Result<fs::path>> write_attachment(const shell::AppHandle& app,
                                                   shell::AppState& state,
                                                   const LetterFileServices& services,
                                                   std::int64_t id, const std::string& name,
                                                   std::string_view bytes, bool save) {
    // Saving needs nothing from the store. Only opening looks up the letter's identity, because
    // its folder is derived from it.
    if (save)
        co_return co_await app.runtime().run_blocking(
            [&] { return save_to_downloads(services, name, bytes); });
    auto local = services.local();
    if (!local) co_return std::move(local).error();
    auto letter = co_await app.runtime().run_blocking(
        [&state, id] { return mail::letter_identity(state.store(), id); });
    if (!letter) co_return std::move(letter).error();
    const fs::path folder = mail::SourceCache(std::move(*local)).attachments_folder(*letter);
    co_return co_await app.runtime().run_blocking(
        [&] { return write_for_opening(folder, name, bytes); });
}

}  // namespace

asio::awaitable<Result<std::string>> open_attachment(const shell::AppHandle& app,
                                                     shell::AppState& state, std::int64_t id,
                                                     std::uint64_t index, bool save) {
    auto source = co_await fetch_raw_message(app, state, id);
    if (!source) co_return std::move(source).error();
    auto attachments = co_await app.runtime().run_blocking(
        [&source] { return mail::extract_attachments(*source); });
    if (!attachments) co_return std::move(attachments).error();
    // The index counts from zero, so with two attachments 0 and 1 pass and 2 is answered as not
    // found.
    if (index >= attachments->size()) co_return CoreError::not_found("вложение");
    const mail::AttachmentFile& attachment = (*attachments)[index];
    // The fallback name counts from one: index 0 gives "вложение-1".
    const std::string name =
        shell::safe_file_name(attachment.name, "вложение-" + std::to_string(index + 1));
    // Points into `attachments`, which has to stay alive and unchanged until the write and the
    // launch check below are done.
    const std::string_view bytes = as_text(attachment.bytes);

    const LetterFileServices& services = letter_file_services(app);
    auto written = co_await write_attachment(app, state, services, id, name, bytes, save);
    if (!written) co_return std::move(written).error();

    // What the desktop would run is shown, never opened.
    const bool show =
        save || platform::runs_when_opened(written->filename().string(), attachment.mime, bytes);
    // The desktop call answers an error text or nothing, so a set value means failure.
    auto failed = co_await app.runtime().run_blocking([&services, &written, show] {
        return show ? services.show(*written) : services.open(*written);
    });
    if (failed) co_return CoreError::io(*failed);
    co_return written->string();
}

asio::awaitable<Result<mail::MessageDetail>> load_full(const shell::AppHandle& app,
                                                       shell::AppState& state, std::int64_t id) {
    auto& runtime = app.runtime();
    auto stored = co_await runtime.run_blocking(
        [&state, id] { return mail::message_detail(state.store(), id); });
    if (!stored) co_return std::move(stored).error();
    // A letter already loaded whole ends here, without a fetch or a parse.
    if (stored->full_loaded) co_return std::move(*stored);

    auto source = co_await fetch_raw_message(app, state, id);
    if (!source) co_return std::move(source).error();
    auto where = co_await runtime.run_blocking(
        [&state, id] { return mail::message_location(state.store(), id); });
    if (!where) co_return std::move(where).error();
    // The read mark and the date come from the stored row, not from the source, while the size is
    // the raw source's own length.
    auto parsed = co_await runtime.run_blocking([&] {
        return mail::parse_letter(where->uid, *source, stored->summary.seen, stored->summary.date,
                                  static_cast<std::int64_t>(source->size()), true);
    });
    if (!parsed) co_return std::move(parsed).error();
    // Bodies are stored before the import, since the import is given only the store and no parsed
    // letter.
    auto kept = co_await runtime.run_blocking(
        [&state, id, &parsed] { return mail::store_full_body(state.store(), id, *parsed); });
    if (!kept) co_return std::move(kept).error();
    if (parsed->ics) {
        auto imported = co_await runtime.run_blocking(
            [&state] { return calendar::import_invitations(state.store()); });
        if (!imported) co_return std::move(imported).error();
    }
    // Read again because `stored` still holds the partial letter from before the write.
    co_return co_await runtime.run_blocking(
        [&state, id] { return mail::message_detail(state.store(), id); });
}

}  // namespace vrk::letters
