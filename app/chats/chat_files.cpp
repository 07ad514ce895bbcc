/*
 * Serves the media of chat events in two ways. For display, the bytes come back as a data URL,
 * from a disk cache when it has them and otherwise from the chat client, which then fills the
 * cache. For opening or saving, the file is downloaded each time, written under a usable name and
 * then opened or shown in its folder. File work runs on the blocking pool, and both ways name
 * their folders or files by a key cut from the event id.
 */
#include "app/chats/chat_files.hpp"

#include "app/letters/letter_files.hpp"
#include "app/shell/free_file_names.hpp"
#include "app/startup/rebuildable_files.hpp"
#include "chat/client/chat_media.hpp"
#include "core/text/base64.hpp"
#include "platform/launchable_files.hpp"
#include "platform/private_files.hpp"

namespace vrk::chats {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCacheKeyLength = 60;
constexpr std::size_t kOpenKeyLength = 40;
constexpr std::string_view kOpenedFolder = "chat-files";
constexpr std::string_view kAnyMedia = "application/octet-stream";
constexpr std::string_view kAnyPicture = "image/png";

// A picture family always answers an image type: a stored "text/html" or an empty type becomes
// "image/png". Other families keep what was stored and replace only an empty type.
std::string answered_type(const MediaFamily& family, std::string_view stored) {
    if (family.picture) return std::string(stored.starts_with("image/") ? stored : kAnyPicture);
    return std::string(stored.empty() ? kAnyMedia : stored);
}

std::string data_url(std::string_view type, std::string_view bytes) {
    return "data:" + std::string(type) + ";base64," + text::base64_encode(bytes);
}

struct Kept {
    std::string mime;
    std::string bytes;
};

// Both files or none: an entry whose type never got written is fetched again.
Result<std::optional<Kept>> kept_media(const fs::path& bin, const fs::path& mime) {
    // With an error code passed, a failed check reads as absent instead of throwing, so it leads
    // to a new download.
    std::error_code error;
    if (!fs::exists(bin, error) || !fs::exists(mime, error)) return std::optional<Kept>();
    VRK_TRY_ASSIGN(auto type, startup::read_state_file(mime));
    VRK_TRY_ASSIGN(auto bytes, startup::read_state_file(bin));
    // A file that yields nothing on reading counts as a miss too, whereas a read error is passed
    // on to the caller.
    if (!type || !bytes) return std::optional<Kept>();
    return std::optional<Kept>(Kept{std::move(*type), std::move(*bytes)});
}

// The type is written last: if writing stops after the bytes of a new entry, the missing type file
// makes the next lookup a miss.
Status keep_media(const fs::path& folder, const fs::path& bin, const fs::path& mime, const chat::MediaFile& file) {
    if (auto failed = platform::create_private_folders(folder)) return CoreError::io(*failed);
    if (auto failed = platform::write_private_file(bin, file.bytes)) return CoreError::io(*failed);
    if (auto failed = platform::write_private_file(mime, file.mime)) return CoreError::io(*failed);
    return {};
}

}  // namespace

// Keeps ASCII letters and digits only, so the key holds no separators or dots and can be part of a
// path. The limit counts kept characters: "$ab-C1:x.org" with a limit of 5 gives "abC1x".
std::string event_file_key(std::string_view event_id, std::size_t limit) {
    std::string key;
    for (char c : event_id) {
        if (key.size() == limit) break;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) key.push_back(c);
    }
    return key;
}

boost::asio::awaitable<Result<std::string>> chat_media_data_url(const shell::AppHandle& app, ChatState& cs,
                                                                std::string account_id, std::string event_id,
                                                                const MediaFamily& family) {
    const auto& services = letters::letter_file_services(app);
    auto local = services.local();
    if (!local) co_return local.error();
    const fs::path folder = *local / family.folder;
    const std::string key = event_file_key(event_id, kCacheKeyLength);
    const fs::path bin = folder / (key + ".bin");
    const fs::path mime = folder / (key + ".mime");

    auto kept = co_await app.runtime().run_blocking([&] { return kept_media(bin, mime); });
    if (!kept) co_return kept.error();
    // A hit is answered before the client is asked for, so media already kept can be shown without
    // a connection.
    if (*kept) co_return data_url(answered_type(family, (*kept)->mime), (*kept)->bytes);

    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    auto fetched = co_await chat::download_media(*client, event_id);
    if (!fetched) co_return fetched.error();
    // Checked before the cache is written, so an oversized file leaves nothing on disk; a size
    // equal to the limit passes.
    if (fetched->bytes.size() > family.largest) co_return CoreError::chat(std::string(family.too_large));
    auto written = co_await app.runtime().run_blocking([&] { return keep_media(folder, bin, mime, *fetched); });
    if (!written) co_return written.error();
    // The cache holds the type as downloaded and the family's rule is applied on each answer, so
    // the first answer and later ones agree.
    co_return data_url(answered_type(family, fetched->mime), fetched->bytes);
}

boost::asio::awaitable<Result<std::string>> open_chat_file(const shell::AppHandle& app, ChatState& cs,
                                                           std::string account_id, std::string event_id, bool save) {
    auto client = cs.client_for(account_id);
    if (!client) co_return client.error();
    auto fetched = co_await chat::download_media(*client, event_id);
    if (!fetched) co_return fetched.error();
    const std::string name = shell::safe_file_name(fetched->file_name, "файл");

    const auto& services = letters::letter_file_services(app);
    auto written = co_await app.runtime().run_blocking([&]() -> Result<fs::path> {
        if (save) return letters::save_to_downloads(services, name, fetched->bytes);
        VRK_TRY_ASSIGN(auto local, services.local());
        // The folder per event keeps files of the same name apart when their events have different
        // keys.
        return letters::write_for_opening(local / kOpenedFolder / event_file_key(event_id, kOpenKeyLength), name,
                                          fetched->bytes);
    });
    if (!written) co_return written.error();

    // What the desktop would run is shown, never opened.
    const bool show = save || platform::runs_when_opened(written->filename().string(), fetched->mime, fetched->bytes);
    // Saving always ends in showing the file, whatever its type. A failure here is returned as an
    // error, but the written file stays on disk.
    auto failed = co_await app.runtime().run_blocking(
        [&services, &written, show] { return show ? services.show(*written) : services.open(*written); });
    if (failed) co_return CoreError::io(*failed);
    co_return written->string();
}

}  // namespace vrk::chats
