/*
 * Creates private folders and replaces files through a temporary file in the same folder. Until
 * the final rename the old file stays untouched, and each failure after the temporary file is
 * opened removes it again. Both functions report the failing path with the system's error text.
 */
#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vrk::platform {
namespace {

std::string failure(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::string> create_private_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    // Walks upwards to the nearest existing ancestor, collecting what is missing on the way.
    for (auto p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return failure("не папка:", p, ENOTDIR);
            break;
        }
        missing.push_back(p);
        // The root is its own parent, so without this check the walk could go on forever.
        if (p == p.parent_path()) break;
    }
    // Parents come first: with only /a present, /a/b/c was collected as c, b and is created as b,
    // c. EEXIST is accepted because another process may have created the folder since the check.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return failure("не удалось создать папку", *it, errno);
    return std::nullopt;
}

std::optional<std::string> write_private_file(const std::filesystem::path& file, std::string_view bytes) {
    // A name of its own per thread, so that two threads writing the same file
    // at once each rename a whole copy.
    auto temp = file;
    temp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(syscall(SYS_gettid));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failure("не удалось записать", file, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first, since close and unlink may overwrite it; a write of zero bytes
            // sets none, hence EIO.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return failure("не удалось записать", file, error);
        }
        done += static_cast<std::size_t>(n);
    }
    // An older temp file of the same name may have been left with another mode.
    ::fchmod(fd, 0600);
    // close can report a delayed write error, so it is checked before the rename makes the copy
    // visible.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure("не удалось записать", file, error);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure("не удалось записать", file, error);
    }
    return std::nullopt;
}

}  // namespace vrk::platform
