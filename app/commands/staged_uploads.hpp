// Files the front end sends in pieces before a file-sending command uses them:
// each transfer id collects its chunks, in the order of the calls, in a private
// scratch file on disk (never in memory), until a sender takes it out by its
// "staged:" reference or it has been idle for 20 minutes. Decoding and writing
// happen on the blocking pool, so a large file never holds up the window.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/call.hpp"
#include "core/error/result.hpp"
#include "platform/spool_file.hpp"

namespace vrk::commands {

struct StagingLimits {
    std::uint64_t entry_bytes = 2'097'152'000;  // 2000 × 1 MiB, "2 ГБ" to the user
    // All transfers together; the disk is not unlimited either.
    std::uint64_t total_bytes = 4'194'304'000;
    std::chrono::seconds idle{1200};
};

class StagedUploads {
public:
    static constexpr std::string_view kManagedAs = "uploads";

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `work` runs the decoding and writing (the runtime's blocking pool); chunks
    // are handled one after another in the order they were handed in.
    StagedUploads(boost::asio::any_io_executor work, std::filesystem::path spool_folder, StagingLimits limits = {},
                  Clock clock = std::chrono::steady_clock::now);

    // 16 to 64 bytes, each an ASCII letter, digit or "-".
    static bool is_transfer_id(std::string_view id);

    // Decodes the chunk and appends it off the calling thread, then answers the
    // reply with the transfer's new length or the failure's text.
    void stage_later(std::string id, std::string base64, CommandReply reply);

    // The work itself: decode, drop idle entries, append. The new length.
    Result<std::uint64_t> append_chunk(const std::string& id, std::string_view base64);

    // Takes the transfer out and gives its bytes; "файл не дошёл — отправьте
    // ещё раз" when there is none.
    Result<std::vector<std::uint8_t>> take(const std::string& id);

    // Removes the transfers idle for the idle time or longer; how many.
    std::size_t drop_idle();

    std::size_t transfers() const;
    std::uint64_t staged_bytes() const;

private:
    struct Entry {
        std::chrono::steady_clock::time_point grown;
        platform::SpoolFile file;
    };
    void drop_idle_locked(std::chrono::steady_clock::time_point now);

    boost::asio::strand<boost::asio::any_io_executor> order_;
    std::filesystem::path spool_folder_;
    StagingLimits limits_;
    Clock clock_;
    mutable std::mutex mu_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t total_ = 0;
};

// Waits between two sweeps; false ends the sweeping.
using SweepPause = std::function<boost::asio::awaitable<bool>()>;

// The bytes a file-sending command's `data` stands for: "staged:" and an id
// takes that transfer out of `uploads` (with none registered, as if it never
// arrived: "файл не дошёл — отправьте ещё раз"); any other text is the whole
// file in base64, "файл не прочитался: …" when it is not. Reads the disk.
Result<std::vector<std::uint8_t>> attachment_bytes(StagedUploads* uploads, std::string_view data);

// Drops idle transfers after every pause, for as long as the uploads exist.
boost::asio::awaitable<void> sweep_idle_uploads(std::weak_ptr<StagedUploads> uploads, SweepPause pause);

// A pause of `period` on a timer of `executor`.
SweepPause every(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration period);

}  // namespace vrk::commands
