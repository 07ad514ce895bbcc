/*
 * Searches a mailbox's newest stored letters for an untried login code and marks the letter it
 * takes as seen. The connection is locked once and kept to the end, so the query and the update
 * run under the same lock, and the caller must not already hold it.
 */
#include "core/chat/stored_code_letters.hpp"

#include <utility>
#include <vector>

#include "core/chat/chat_login_code.hpp"
#include "core/store/store.hpp"

namespace vrk::chat {
namespace {

// The letter's date may come from the service's clock, which can be behind ours.
constexpr std::int64_t kClockSlackSeconds = 120;
constexpr int kLettersLooked = 40;

}  // namespace

Result<std::optional<std::string>> find_login_code_in_store(store::Store& store, std::string_view account_id,
                                                            std::int64_t since, const std::set<std::string>& tried) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto letters,
                   conn->query_rows("SELECT id, subject, date FROM messages WHERE account_id = ?1 "
                                    "ORDER BY date DESC LIMIT ?2",
                                    {account_id, kLettersLooked}, [](const store::Row& row) {
                                        return std::tuple(row.integer(0), row.text(1), row.integer(2));
                                    }));
    for (const auto& [id, subject, date] : letters) {
        // With `since` at 1000, a letter dated 880 still counts and one dated 879 does not.
        if (date < since - kClockSlackSeconds) continue;
        auto code = extract_chat_login_code(subject);
        if (!code || tried.contains(*code)) continue;
        // The letter is marked before the code is returned, so a failed update gives the error and
        // no code.
        VRK_TRY(conn->execute("UPDATE messages SET seen = 1 WHERE id = ?1", {id}));
        return std::optional<std::string>(std::move(*code));
    }
    // Success with nothing inside: no letter matched, which callers can tell from a store error.
    return std::optional<std::string>();
}

}  // namespace vrk::chat
