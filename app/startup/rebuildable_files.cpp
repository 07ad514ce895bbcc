/*
 * Reads files whose contents can be made again and moves a broken one aside under a new name, so
 * that its bytes are kept. The JSON reader then writes and returns its defaults, while the
 * database opener passes its open step to open_or_rebuild. read_state_file moves nothing and
 * reports the error to its caller.
 */
#include "app/startup/rebuildable_files.hpp"

#include <fstream>
#include <sstream>

#include "core/json/writer.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"
#include "platform/private_files.hpp"

namespace vrk::startup {
namespace {

std::filesystem::path with_suffix(std::filesystem::path file, std::string_view suffix) {
    file += std::string(suffix);
    return file;
}

// "Could not read" as opposed to "read, but not JSON": nothing, or the reason.
std::optional<std::string> read_whole(const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "файл не открылся";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return "файл не прочитался";
    text = bytes.str();
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> set_aside_broken_file(const std::filesystem::path& file,
                                                           std::string_view reason) {
    auto logger = log::module_logger("vrk_lib");
    const std::string stem = ".broken-" + std::to_string(time::unix_seconds_now());
    std::filesystem::path aside = with_suffix(file, stem);
    std::error_code error;
    // exists() follows links and reports a dangling one as absent, hence the second test; a rename
    // onto a taken name could replace what is there. If ".broken-1700000000" is taken,
    // ".broken-1700000000-1" is tried next, then "-2".
    for (int n = 1; std::filesystem::exists(aside, error) || std::filesystem::is_symlink(aside, error); ++n)
        aside = with_suffix(file, stem + "-" + std::to_string(n));
    // The new name is in the same folder, so this renames without copying; on failure the file
    // stays where it was and the caller gets nothing.
    std::filesystem::rename(file, aside, error);
    if (error) {
        logger->error("{} не читается ({}) и не отложен: {}", file.string(), reason, error.message());
        return std::nullopt;
    }
    // A journal left beside a database belongs to the old file, not to the new one.
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        // The suffix goes after the new name, so "a.db-wal" becomes "a.db.broken-1700000000-wal",
        // the name SQLite looks for beside the renamed database. A companion that cannot be moved
        // does not undo the main rename.
        if (std::filesystem::exists(with_suffix(file, companion), ignored))
            std::filesystem::rename(with_suffix(file, companion), with_suffix(aside, companion), ignored);
    }
    logger->warn("{} не читается ({}): отложен как {}, создаю заново", file.string(), reason, aside.filename().string());
    return aside;
}

Result<store::Connection> open_rebuildable_database(const std::filesystem::path& file,
                                                    const std::function<Status(store::Connection&)>& prepare) {
    std::function<Result<store::Connection>(const std::filesystem::path&)> open =
        [&](const std::filesystem::path& path) -> Result<store::Connection> {
        VRK_TRY_ASSIGN(store::Connection conn, store::Connection::open(path.string()));
        // Opening is lazy in SQLite: the first read of the header finds a file
        // that is not a database, so probe before anything else.
        VRK_TRY(conn.query_row("PRAGMA schema_version", {}, [](const store::Row& row) { return row.integer(0); }));
        // An error from `prepare` fails the whole open step, just as a file that is not a database
        // does.
        if (prepare) VRK_TRY(prepare(conn));
        return conn;
    };
    return open_or_rebuild(file, open);
}

Result<std::optional<std::string>> read_state_file(const std::filesystem::path& file) {
    std::error_code error;
    // An absent file is a success with no value; a dangling link counts as present, so it ends as
    // a read error instead.
    if (!std::filesystem::exists(file, error) && !std::filesystem::is_symlink(file, error))
        return std::optional<std::string>();
    std::string text;
    if (auto unreadable = read_whole(file, text)) return CoreError::io(*unreadable);
    return std::optional<std::string>(std::move(text));
}

json::Value read_rebuildable_json(const std::filesystem::path& file, const json::Value& defaults) {
    std::error_code error;
    // A missing file gives the defaults without being created.
    if (!std::filesystem::exists(file, error) && !std::filesystem::is_symlink(file, error)) return defaults;
    std::string text;
    std::optional<std::string> broken = read_whole(file, text);
    if (!broken) {
        // With exceptions turned off, bad text comes back as a discarded value; text such as "[]"
        // parses but is still refused below, because the root must be an object.
        auto value = json::Value::parse(text, nullptr, false);
        if (!value.is_discarded() && value.is_object()) return value;
        broken = value.is_discarded() ? "не JSON" : "не объект JSON";
    }
    // The defaults are written only once the old file is out of the way. If it could not be moved,
    // it is left untouched and the defaults are just returned; a failed write is logged and
    // changes nothing for the caller.
    if (set_aside_broken_file(file, *broken)) {
        if (auto failed = platform::write_private_file(file, json::to_json_text(defaults)))
            log::module_logger("vrk_lib")->warn("{}", *failed);
    }
    return defaults;
}

}  // namespace vrk::startup
