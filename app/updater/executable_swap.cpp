/*
 * Replaces a program file by writing a staged neighbour and renaming it over the target, and can
 * then start a program in the current process. Staging comes before committing, and both derive
 * the staged name from the executable's path, so they must be given the same one. Most steps
 * answer with an optional error text, where nothing means success, and install_release stops at
 * the first error.
 */
#include "app/updater/executable_swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/updater/release_archive.hpp"

namespace vrk::updater {
namespace {

std::string failure(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new entry
// to survive a power loss.
std::optional<std::string> sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure("не удалось открыть папку", folder, errno);
    const int synced = ::fsync(fd);
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (synced != 0) return failure("не удалось сохранить папку", folder, error);
    return std::nullopt;
}

}  // namespace

std::filesystem::path staged_path(const std::filesystem::path& executable) {
    // "/opt/app/tool" becomes "/opt/app/.tool.update".
    return executable.parent_path() / ("." + executable.filename().string() + ".update");
}

std::optional<std::string> stage_executable(std::span<const std::uint8_t> bytes,
                                            const std::filesystem::path& executable) {
    struct stat old {};
    // Runs before anything is written, so a missing executable leaves no staged file behind. The
    // mode read here is applied at the end.
    if (::stat(executable.c_str(), &old) != 0) return failure("нет программы", executable, errno);
    const auto staged = staged_path(executable);
    // O_NOFOLLOW makes the open fail if the staged name is a symbolic link. A newly created file
    // is open to its owner alone until the final mode is set.
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return failure("не удалось записать", staged, errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(staged.c_str());
        return failure("не удалось записать", staged, error);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal arrived before any byte was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno and would repeat forever, so it is reported as EIO.
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // The old executable's permission bits, so whoever could run it still can.
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
    // The contents must reach the disk before the rename, or a crash could leave the program's
    // name on an incomplete file.
    if (::fsync(fd) != 0) return fail(errno);
    // close() can still report a delayed write error. `fail` is not used here because it would
    // close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(staged.c_str());
        return failure("не удалось записать", staged, error);
    }
    return std::nullopt;
}

std::optional<std::string> commit_executable(const std::filesystem::path& executable) {
    const auto staged = staged_path(executable);
    if (::rename(staged.c_str(), executable.c_str()) != 0) {
        const int error = errno;
        ::unlink(staged.c_str());
        return failure("не удалось заменить", executable, error);
    }
    // An error from this step comes after the rename, so the new executable is already in place.
    return sync_folder(executable.parent_path());
}

std::optional<std::string> install_release(std::span<const std::uint8_t> archive,
                                           const std::filesystem::path& executable) {
    // The member is looked up by the installed file's own name, so a renamed program needs an
    // archive member of that same name.
    auto program = executable_from_archive(archive, executable.filename().string());
    if (!program) return program.error().text();
    if (auto error = stage_executable(*program, executable)) return error;
    return commit_executable(executable);
}

std::optional<std::filesystem::path> own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

std::string start_in_place(const std::filesystem::path& executable, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings in `args`, which must stay unchanged until execv. The list
    // has to end with a null pointer.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
    return failure("не удалось запустить", executable, errno);
}

}  // namespace vrk::updater
