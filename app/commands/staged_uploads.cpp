/*
 * Collects a file that arrives as base64 chunks into one spool file per transfer id, and hands the
 * bytes over once to whoever takes them. Chunks enter through a strand, which keeps them in call
 * order, while a mutex guards the map and the byte total against takers and the idle sweep. The
 * total must always equal the sum of the file sizes in the map, so each removal subtracts the size
 * before the entry goes.
 */
#include "app/commands/staged_uploads.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <variant>

#include "core/text/base64.hpp"

namespace vrk::commands {
namespace {

// Both bounds are inclusive: 16 and 64 bytes pass, 15 and 65 do not.
constexpr std::size_t kShortestId = 16;
constexpr std::size_t kLongestId = 64;

}  // namespace

StagedUploads::StagedUploads(boost::asio::any_io_executor work, std::filesystem::path spool_folder, StagingLimits limits,
                             Clock clock)
    : order_(boost::asio::make_strand(std::move(work))),
      spool_folder_(std::move(spool_folder)),
      limits_(limits),
      clock_(std::move(clock)) {}

bool StagedUploads::is_transfer_id(std::string_view id) {
    if (id.size() < kShortestId || id.size() > kLongestId) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// The posted job holds a bare pointer to this object, which must therefore outlive the queued
// jobs.
void StagedUploads::stage_later(std::string id, std::string base64, CommandReply reply) {
    boost::asio::post(order_, [this, id = std::move(id), base64 = std::move(base64), reply = std::move(reply)]() mutable {
        auto length = append_chunk(id, base64);
        base64 = {};
        if (length) reply.succeed(*length);
        else reply.fail(length.error().text());
    });
}

Result<std::uint64_t> StagedUploads::append_chunk(const std::string& id, std::string_view base64) {
    if (!is_transfer_id(id)) return CoreError::other("неверный номер передачи");
    std::string why;
    // Decoding comes before the lock, so a large chunk does not hold up other callers, and bad
    // base64 leaves the transfer as it was.
    auto chunk = text::base64_decode(base64, &why);
    if (!chunk) return CoreError::other("файл не прочитался: " + why);

    std::lock_guard lock(mu_);
    const auto now = clock_();
    // Runs before the lookup because it may erase this very entry, and because the space it frees
    // counts towards the total limit below.
    drop_idle_locked(now);
    auto it = entries_.find(id);
    if (it == entries_.end()) {
        auto file = platform::SpoolFile::create(spool_folder_);
        if (auto* error = std::get_if<std::string>(&file)) return CoreError::io(*error);
        it = entries_.emplace(id, Entry{now, std::move(std::get<platform::SpoolFile>(file))}).first;
    }
    // A sum equal to a limit still fits. With 2,097,000,000 bytes on file, a chunk of 152,000 is
    // accepted and one of 152,001 ends the transfer.
    Entry& entry = it->second;
    // A transfer that cannot be completed is removed at once, not left on disk
    // until it ages out; the front end gives up on it after this answer.
    if (entry.file.size() + chunk->size() > limits_.entry_bytes) {
        total_ -= entry.file.size();
        entries_.erase(it);
        return CoreError::other("файл больше 2 ГБ");
    }
    // The total already includes this file, so only the chunk is added; other transfers stay
    // untouched.
    if (total_ + chunk->size() > limits_.total_bytes) {
        total_ -= entry.file.size();
        entries_.erase(it);
        return CoreError::other("слишком много файлов ждут отправки — отправьте или отмените часть из них");
    }
    if (auto error = entry.file.append(*chunk)) {
        // A transfer that lost a chunk cannot be completed either; its disk
        // space goes back at once (a full disk is the usual cause).
        total_ -= entry.file.size();
        entries_.erase(it);
        return CoreError::io(*error);
    }
    // Only a chunk that was written renews the idle time.
    entry.grown = now;
    total_ += chunk->size();
    return entry.file.size();
}

Result<std::vector<std::uint8_t>> StagedUploads::take(const std::string& id) {
    std::unique_lock lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return CoreError::other("файл не дошёл — отправьте ещё раз");
    // The entry leaves the map under the lock, so a second take of the same id finds nothing; the
    // slow read then runs unlocked. A failed read does not put the transfer back.
    platform::SpoolFile file = std::move(it->second.file);
    total_ -= file.size();
    entries_.erase(it);
    lock.unlock();
    auto bytes = file.read_all();
    if (auto* error = std::get_if<std::string>(&bytes)) return CoreError::io(*error);
    return std::move(std::get<std::vector<std::uint8_t>>(bytes));
}

std::size_t StagedUploads::drop_idle() {
    std::lock_guard lock(mu_);
    const std::size_t before = entries_.size();
    drop_idle_locked(clock_());
    return before - entries_.size();
}

// The caller must hold the mutex. An entry idle for exactly the limit goes too.
void StagedUploads::drop_idle_locked(std::chrono::steady_clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (now - it->second.grown >= limits_.idle) {
            total_ -= it->second.file.size();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t StagedUploads::transfers() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

std::uint64_t StagedUploads::staged_bytes() const {
    std::lock_guard lock(mu_);
    return total_;
}

Result<std::vector<std::uint8_t>> attachment_bytes(StagedUploads* uploads, std::string_view data) {
    constexpr std::string_view kStaged = "staged:";
    // Base64 has no colon, so file content cannot be mistaken for a reference.
    if (data.starts_with(kStaged)) {
        if (!uploads) return CoreError::other("файл не дошёл — отправьте ещё раз");
        return uploads->take(std::string(data.substr(kStaged.size())));
    }
    std::string why;
    auto bytes = text::base64_decode(data, &why);
    if (!bytes) return CoreError::other("файл не прочитался: " + why);
    return std::move(*bytes);
}

boost::asio::awaitable<void> sweep_idle_uploads(std::weak_ptr<StagedUploads> uploads, SweepPause pause) {
    while (co_await pause()) {
        // The strong pointer lasts for one sweep only, so the pause never keeps the uploads alive.
        auto alive = uploads.lock();
        if (!alive) co_return;
        alive->drop_idle();
    }
}

SweepPause every(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration period) {
    return [executor, period]() -> boost::asio::awaitable<bool> {
        boost::asio::steady_timer timer(executor, period);
        // As a tuple, a cancelled wait comes back as an error value instead of an exception, and
        // the resulting false ends the sweep.
        auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return !error;
    };
}

}  // namespace vrk::commands
