/*
 * Turns a media address into a file path, resolves that path and the root to their real locations,
 * and reads the file only when it lies below the root. Each check that fails ends the request with
 * a short text refusal. Refusals and files alike name the application's origin in their headers,
 * so the page may read either.
 */
#include "app/window/media_files.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <system_error>

#include "app/window/asset_path.hpp"
#include "app/window/content_type.hpp"
#include "app/window/window_config.hpp"

namespace vrk::window {
namespace {

AssetAnswer refusal(unsigned status, std::string text) {
    AssetAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
    answer.body = std::make_shared<const std::string>(std::move(text));
    return answer;
}

// True when `path` is `root` itself or below it, component by component.
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& root) {
    // The comparison is purely lexical, so both paths must already be canonical. Against
    // "/c/telegram", "/c/telegram/a.jpg" gives "a.jpg" and passes, while "/c/telegram2/a.jpg"
    // gives "../telegram2/a.jpg" and fails, though a plain prefix test would accept it. The root
    // itself gives "." and is rejected.
    const auto relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".") return false;
    return *relative.begin() != "..";
}

std::shared_ptr<const std::string> read_regular_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat info {};
    std::shared_ptr<std::string> bytes;
    // Type and size come from the open descriptor, so they describe the file being read even if
    // the path is replaced meanwhile. Anything but a regular file leaves the result null.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes = std::make_shared<std::string>();
        bytes->resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file became shorter after fstat; the resize below then drops the
            // unread tail.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes->resize(done);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::filesystem::path media_file_path(std::string_view uri) {
    const std::string path = request_path(uri, kFileOrigin);
    if (path.empty()) return {};
    // "/%2Fhome%2F…": the whole file path is one encoded component; an
    // address written unencoded ("/home/…") names the same file.
    std::string file = decoded_path(path);
    // The added slash makes the result absolute: "home/a.jpg" becomes "/home/a.jpg".
    if (!file.starts_with('/')) file.insert(file.begin(), '/');
    return std::filesystem::path(file);
}

AssetAnswer answer_media_request(const std::filesystem::path& root, std::string_view uri) {
    const std::filesystem::path path = media_file_path(uri);
    if (path.empty() || !path.is_absolute()) return refusal(403, "доступ запрещён");
    std::error_code error;
    const auto real_root = std::filesystem::canonical(root, error);
    if (error) return refusal(404, "файл не найден");
    const auto real_path = std::filesystem::canonical(path, error);
    if (error) return refusal(404, "файл не найден");
    if (!lies_below(real_path, real_root)) {
        spdlog::warn("окно: файл вне папки кэша не отдан: {}", path.string());
        return refusal(403, "доступ запрещён");
    }
    auto bytes = read_regular_file(real_path);
    // Null means the file could not be opened or is not regular; an empty file yields an empty
    // string and is served.
    if (!bytes) return refusal(404, "файл не найден");

    AssetAnswer answer;
    // The content type looks at the bytes, so it must be worked out before they are moved into the
    // answer.
    answer.headers = {{"Content-Type", std::string(content_type_for(real_path.string(), *bytes))},
                      {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
    answer.body = std::move(bytes);
    return answer;
}

}  // namespace vrk::window
