/*
 * Keeps bytes in a file reached only through its descriptor, which the object owns and closes.
 * size_ is the logical end of the data: append writes from there and moves it only after a
 * complete write, and read_all reads exactly that many bytes. Reads and writes pass explicit
 * offsets, so the descriptor's own file position plays no part.
 */
#include "platform/spool_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/private_files.hpp"

namespace vrk::platform {
namespace {

std::string error_text(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

std::variant<SpoolFile, std::string> SpoolFile::create(const std::filesystem::path& folder) {
    if (auto error = create_private_folders(folder)) return *error;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Some file systems have no unnamed files: make a named one and remove
        // its name before anything is written into it.
        std::string pattern = (folder / "staged-XXXXXX").string();
        // mkostemp replaces the X's inside the string itself, which is why it must be writable and
        // why unlink then finds the real name.
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return error_text("не удалось создать временный файл", errno);
        ::unlink(pattern.c_str());
    }
    return SpoolFile(fd);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SpoolFile::~SpoolFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SpoolFile::append(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // After a short write the loop goes on where it stopped: with size_ 10 and 4 bytes done,
        // the next write starts at offset 14.
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // Give back the disk space of the partial write; the next append
            // starts at the old end whether or not this succeeds.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(size_));
            return error_text("не удалось записать временный файл", error);
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += bytes.size();
    return std::nullopt;
}

std::variant<std::vector<std::uint8_t>, std::string> SpoolFile::read_all() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size_));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes here means the file ends before size_, which is reported as EIO instead of
        // returning a buffer padded with zeros.
        if (n <= 0) return error_text("не удалось прочитать временный файл", n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace vrk::platform
