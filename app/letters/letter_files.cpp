/*
 * Gets a letter's raw source from the local cache or, failing that, from the mail server, and
 * writes files for the desktop to use. A read goes from the letter's identity in the store to the
 * cache, then to sign-in, connection and fetch, and the result is checked and cached before it is
 * handed out. The services object supplies the folders, desktop calls and pace, with the
 * platform's own behind each empty member. Store and cache work runs on the blocking pool, while
 * the coroutines wait.
 */
#include "app/letters/letter_files.hpp"

#include <variant>

#include "app/accounts/account_sync_services.hpp"
#include "app/shell/free_file_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/letter_source.hpp"
#include "platform/data_folder.hpp"
#include "platform/download_folder.hpp"
#include "platform/private_files.hpp"
#include "platform/reveal_in_folder.hpp"
#include "platform/system_opener.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;

// Each step needs the one before it: the account gives the provider and sign-in, the sign-in gives
// the session, and the session gives the source. The first failure is returned as it is.
asio::awaitable<Result<std::string>> fetch_from_server(const shell::AppHandle& app,
                                                       shell::AppState& state,
                                                       const mail::LetterIdentity& letter,
                                                       mail::ImapPace pace) {
    auto account = co_await app.runtime().run_blocking(
        [&state, &letter] { return mail::find_account(state.store(), letter.account_id); });
    if (!account) co_return std::move(account).error();
    // Turned away before the sign-in, so a demo mailbox never leads to a connection.
    if (account->provider == mail::MailProvider::Demo)
        co_return CoreError::not_found(std::string(kDemoLetterText));
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, *account);
    if (!auth) co_return std::move(auth).error();
    auto opened = co_await mail::connect_for_folder(letter.folder, account->email, std::move(*auth),
                                                    account->provider, pace);
    if (!opened) co_return std::move(opened).error();
    auto source = co_await mail::fetch_letter_source(opened->session, opened->folder,
                                                     letter.uid_validity, letter.uid, pace);
    // Logs out before anyone looks at `source`, so the session is ended whether the fetch
    // succeeded or failed.
    co_await mail::imap_logout(opened->session, pace);
    co_return source;
}

}  // namespace

Result<std::filesystem::path> save_to_downloads(const LetterFileServices& services, const std::string& name,
                                                std::string_view bytes) {
    VRK_TRY_ASSIGN(auto folder, services.downloads());
    std::error_code error;
    // With an error code this call does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, error);
    if (error) return CoreError::io("не удалось создать папку " + folder.string() + ": " + error.message());
    return shell::write_new_file(folder, name, bytes);
}

Result<std::filesystem::path> write_for_opening(const std::filesystem::path& folder, const std::string& name,
                                                std::string_view bytes) {
    // Here a value means failure: the platform calls answer the reason, or nothing when they
    // succeed.
    if (auto failed = platform::create_private_folders(folder)) return CoreError::io(*failed);
    const std::filesystem::path file = folder / name;
    if (auto failed = platform::write_private_file(file, bytes)) return CoreError::io(*failed);
    return file;
}

Result<std::filesystem::path> LetterFileServices::local() const {
    if (local_folder) return local_folder();
    auto root = platform::local_app_data_root();
    // The root is either a path or the text of why there is none; the path may be taken only after
    // the text is ruled out.
    if (auto* why = std::get_if<std::string>(&root)) return CoreError::io(*why);
    return std::get<std::filesystem::path>(root) / platform::kAppIdentifier;
}

Result<std::filesystem::path> LetterFileServices::downloads() const {
    if (download_folder) return download_folder();
    auto folder = platform::user_download_folder();
    if (!folder) return CoreError::io("не найдена папка загрузок: нет домашней папки");
    return *folder;
}

std::optional<std::string> LetterFileServices::open(const std::filesystem::path& file) const {
    if (open_file) return open_file(file);
    return platform::open_with_system(file.string());
}

std::optional<std::string> LetterFileServices::show(const std::filesystem::path& file) const {
    if (show_in_folder) return show_in_folder(file);
    return platform::reveal_in_folder(file);
}

const LetterFileServices& letter_file_services(const shell::AppHandle& app) {
    if (const auto* registered = app.managed().find<LetterFileServices>()) return *registered;
    // Built once, on the first call that finds nothing registered, and kept until the program
    // ends, so the returned reference stays valid across the callers' suspensions.
    static const LetterFileServices real;
    return real;
}

// The blocking jobs capture this frame's variables by reference; that holds because each job is
// awaited before the frame goes on.
asio::awaitable<Result<std::string>> fetch_raw_message(const shell::AppHandle& app,
                                                       shell::AppState& state, std::int64_t id) {
    const LetterFileServices& services = letter_file_services(app);
    auto local = services.local();
    if (!local) co_return std::move(local).error();
    const mail::SourceCache cache(std::move(*local));

    // The identity comes first because both the cache lookup and the server fetch are made by it,
    // not by the row id.
    auto letter = co_await app.runtime().run_blocking(
        [&state, id] { return mail::letter_identity(state.store(), id); });
    if (!letter) co_return std::move(letter).error();
    auto kept =
        co_await app.runtime().run_blocking([&cache, &letter] { return cache.cached(*letter); });
    // A kept copy ends the call here, before any account is looked up.
    if (kept) co_return std::move(*kept);

    auto source = co_await fetch_from_server(app, state, *letter, services.pace);
    if (!source) co_return std::move(source).error();
    // The row was made from this letter's own source: bytes that say otherwise
    // are another letter's and must not be served or kept as this one.
    if (!mail::source_is_letter(*source, *letter))
        co_return mail::letter_not_on_server(letter->uid);
    // The job only borrows the source, which is moved out to the caller once the copy is written.
    auto written = co_await app.runtime().run_blocking(
        [&cache, &letter, &source] { return cache.keep(*letter, *source); });
    if (!written) co_return std::move(written).error();
    co_return std::move(*source);
}

// The account id is taken by value, so the coroutine owns it while the removal runs on the pool.
asio::awaitable<Status> forget_mailbox_files(const shell::AppHandle& app, std::string account_id) {
    auto local = letter_file_services(app).local();
    if (!local) co_return std::move(local).error();
    const mail::SourceCache cache(std::move(*local));
    co_return co_await app.runtime().run_blocking(
        [&cache, &account_id] { return cache.forget_account(account_id); });
}

// The cache is given the store itself, since what may go depends on which letters are still
// stored.
asio::awaitable<Result<std::uint64_t>> prune_letter_files(const shell::AppHandle& app,
                                                          shell::AppState& state) {
    auto local = letter_file_services(app).local();
    if (!local) co_return std::move(local).error();
    const mail::SourceCache cache(std::move(*local));
    co_return co_await app.runtime().run_blocking(
        [&cache, &state] { return cache.prune(state.store()); });
}

}  // namespace vrk::letters
