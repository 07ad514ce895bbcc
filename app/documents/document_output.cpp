/*
 * Turns Base64 from the page into a file on disk and hands that file to the desktop. Decoding
 * comes first, so unreadable data leaves nothing written; the write and the desktop call then run
 * as two awaited jobs, the second using the path the first gave.
 */
#include "app/documents/document_output.hpp"

#include <filesystem>

#include "app/letters/letter_files.hpp"
#include "app/shell/free_file_names.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"
#include "platform/launchable_files.hpp"

namespace vrk::doc_assistant {

namespace fs = std::filesystem;

boost::asio::awaitable<Result<std::string>> output_document(const shell::AppHandle& app,
                                                            std::string name, std::string data,
                                                            bool save) {
    auto decoded = text::base64_decode(text::trim(data));
    if (!decoded) co_return CoreError::other("файл не прочитался");
    const std::string bytes(decoded->begin(), decoded->end());
    // The name comes from the page: only its last component is ever used.
    const std::string file_name = shell::safe_file_name(name, "документ.docx");

    const letters::LetterFileServices& services = letters::letter_file_services(app);
    auto written = co_await shell::run_blocking(app.runtime(), [&]() -> Result<fs::path> {
        if (save) return letters::save_to_downloads(services, file_name, bytes);
        // Returns from the lambda, so a missing local folder reaches the coroutine as the error of
        // `written`.
        VRK_TRY_ASSIGN(auto local, services.local());
        return letters::write_for_opening(local / kOpenedDocumentsFolder, file_name, bytes);
    });
    if (!written) co_return std::move(written).error();

    // With `save` set the check on the right is skipped; otherwise the written name and the
    // content decide.
    const bool show = save || platform::runs_when_opened(written->filename().string(), "", bytes);
    // Holds the error text, so a set value means failure here.
    auto failed = co_await app.runtime().run_blocking([&services, &written, show] {
        return show ? services.show(*written) : services.open(*written);
    });
    if (failed) co_return CoreError::io(*failed);
    co_return written->string();
}

}  // namespace vrk::doc_assistant
