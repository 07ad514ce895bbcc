// A scratch file that holds bytes on disk instead of in memory while they are
// collected: unnamed where the file system allows it (nobody can open it, and
// it vanishes with the process), otherwise created 0600 and unlinked at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vrk::platform {

class SpoolFile {
public:
    // A new, empty file in `folder` (created 0700 when missing), or the text of
    // why there is none.
    static std::variant<SpoolFile, std::string> create(const std::filesystem::path& folder);

    SpoolFile(SpoolFile&& other) noexcept;
    SpoolFile& operator=(SpoolFile&& other) noexcept;
    SpoolFile(const SpoolFile&) = delete;
    ~SpoolFile();

    std::uint64_t size() const { return size_; }

    // Appends the bytes; a failed write leaves the file as it was.
    std::optional<std::string> append(std::span<const std::uint8_t> bytes);

    // Everything written so far, or the text of the read failure.
    std::variant<std::vector<std::uint8_t>, std::string> read_all() const;

private:
    explicit SpoolFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace vrk::platform
