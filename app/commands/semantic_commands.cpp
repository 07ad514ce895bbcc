#include "app/commands/semantic_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/semantic/meaning_search.hpp"
#include "app/semantic/model_download.hpp"
#include "app/semantic/semantic_index.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/mail/accounts/account_selection.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;
using semantic::SemanticIndex;
using shell::AppHandle;
using shell::AppState;

constexpr std::int64_t kDefaultLimit = 40;

// {enabled, downloaded, ready, indexed, total}: switched on by the user, the
// files on disk, the model loaded, letters with a vector of all letters.
awaitable<Result<json::Value>> semantic_status(AppHandle app, AppState& state, SemanticIndex& index) {
    // The switch and the counts in one job: one trip to the blocking pool.
    auto stored = co_await shell::with_store(app.runtime(), state, [](store::Store& store) -> Result<json::Value> {
        VRK_TRY_ASSIGN(const auto on, store.get_setting(semantic::kSwitchSetting));
        VRK_TRY_ASSIGN(const auto counts, mail::embedding_counts(store));
        json::Value v = json::Value::object();
        v["enabled"] = semantic::switched_on(on);
        v["indexed"] = counts.embedded;
        v["total"] = counts.letters;
        return v;
    });
    if (!stored) co_return std::move(stored).error();
    (*stored)["downloaded"] = index.downloaded();
    (*stored)["ready"] = state.embedding_model() != nullptr;
    co_return std::move(*stored);
}

// Switched on for this and later runs, then the model made ready; a failure
// is the download's or the load's.
awaitable<Status> semantic_enable(AppHandle app, AppState& state) {
    auto saved = co_await shell::with_store(app.runtime(), state,
                                            [](store::Store& store) {
                                                return store.set_setting(semantic::kSwitchSetting, semantic::kSwitchedOn);
                                            });
    if (!saved) co_return saved;
    co_return co_await semantic::download_embedding_model(app);
}

// The letters closest in meaning to the query, best first: the store is asked
// for three times the wanted number, which the mailbox scope then narrows.
awaitable<Result<std::vector<mail::MessageSummary>>> semantic_search(
    AppHandle app, AppState& state, std::string query, std::optional<std::string> account_id,
    std::optional<std::string> folder, std::optional<std::int64_t> limit,
    std::optional<std::vector<std::string>> accounts) {
    const auto model = state.embedding_model();
    if (!model) co_return CoreError::other("поиск по смыслу не готов: модель поиска ещё не загружена");
    const auto wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(limit.value_or(kDefaultLimit), 0, 500));
    // Named, not a temporary: g++ 12 may destroy a temporary argument of a coroutine twice.
    mail::CandidateScope scope{.account_id = std::move(account_id), .role = std::move(folder)};
    auto found =
        co_await semantic::letters_by_meaning(app.runtime(), state, model, std::move(query), std::move(scope), wanted * 3);
    if (!found) co_return std::move(found).error();
    std::vector<mail::MessageSummary> letters;
    for (auto& letter : *found) {
        if (letters.size() >= wanted) break;
        if (!mail::account_selected(accounts, letter.account_id)) continue;
        letters.push_back(std::move(letter));
    }
    co_return letters;
}

}  // namespace

void register_semantic_commands(CommandTable& table) {
    table.async<"semantic_status">(semantic_status);
    table.async<"semantic_enable">(semantic_enable);
    table.async<"semantic_search", "query", "accountId", "folder", "limit", "accounts">(semantic_search);
}

}  // namespace vrk::commands
