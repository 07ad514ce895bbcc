// Where a letter's files come from and go to: its raw source, got once from
// the server and kept in the local data folder, and the desktop that opens or
// shows what is written from it. Parsing the source and choosing a file's
// folder and name are the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/letters/source_cache.hpp"

namespace vrk::letters {

// The answer for every use of a demo mailbox's letter that needs its source.
inline constexpr std::string_view kDemoLetterText =
    "в демо-ящике письма и вложения вымышленные — открыть файл нельзя";

// What the letter files work with; set-up or a test may register its own, and
// an empty member takes the real one. Each desktop call answers nothing, or
// why it failed.
struct LetterFileServices {
    static constexpr std::string_view kManagedAs = "letterFiles";

    using Folder = std::function<Result<std::filesystem::path>()>;
    using DesktopCall = std::function<std::optional<std::string>(const std::filesystem::path&)>;

    // The application's local data folder. Empty: the local application-data
    // folder ($XDG_STATE_HOME) joined with the application's identifier.
    Folder local_folder;
    // The user's Downloads folder, made when missing. Empty: the desktop's
    // XDG download folder.
    Folder download_folder;
    // Opens a file with the program the desktop assigns to its type. Empty: xdg-open.
    DesktopCall open_file;
    // Shows a file selected in its folder. Empty: the file manager.
    DesktopCall show_in_folder;
    // The seconds of the server fetch's steps and waits.
    mail::ImapPace pace;

    Result<std::filesystem::path> local() const;
    Result<std::filesystem::path> downloads() const;
    std::optional<std::string> open(const std::filesystem::path& file) const;
    std::optional<std::string> show(const std::filesystem::path& file) const;
};

// The services registered with the application, or the real ones when none is.
const LetterFileServices& letter_file_services(const shell::AppHandle& app);

// Writes `bytes` into Downloads under `name`, numbered when a file of that
// name is there (no file there is ever replaced); the path written.
Result<std::filesystem::path> save_to_downloads(const LetterFileServices& services, const std::string& name,
                                                std::string_view bytes);

// Writes `bytes` as `folder`/`name` for the desktop to open, over an earlier
// copy; only the user may read it, and nobody may run it. `name` must already
// be a safe file name.
Result<std::filesystem::path> write_for_opening(const std::filesystem::path& folder, const std::string& name,
                                                std::string_view bytes);

// The letter's raw source: the kept copy when there is one that belongs to
// this letter (no server, no sign-in), else fetched from the server once and
// kept. Fails for a letter that is not stored (the store's error), a demo
// mailbox's letter ("не найдено: " + kDemoLetterText), a letter gone from the
// server ("не найдено: письмо uid … на сервере"), or a copy that cannot be
// kept ("ввод-вывод: …", the fetched source then dropped).
boost::asio::awaitable<Result<std::string>> fetch_raw_message(const shell::AppHandle& app,
                                                              shell::AppState& state,
                                                              std::int64_t id);

// Removes the kept sources and opened attachments of a mailbox being removed.
// A failure is an I/O error and leaves the store alone.
boost::asio::awaitable<Status> forget_mailbox_files(const shell::AppHandle& app,
                                                    std::string account_id);

// Removes the kept sources and opened attachments of letters no longer stored
// where they were kept; answers how many went.
boost::asio::awaitable<Result<std::uint64_t>> prune_letter_files(const shell::AppHandle& app,
                                                                 shell::AppState& state);

}  // namespace vrk::letters
