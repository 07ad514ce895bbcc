#include "app/assistant/mail_tools.hpp"

#include <algorithm>
#include <optional>

#include "app/assistant/tool_output.hpp"
#include "app/semantic/meaning_search.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/assistant_tool_jobs.hpp"
#include "core/agent/tool_args.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/thread_text.hpp"

namespace vrk::assistant {
namespace {

namespace asio = boost::asio;

// The store gives this many hits whatever the limit; the sender and mailbox
// filters then work on them, so they may leave fewer than the limit.
constexpr std::int64_t kSearchHits = 25;
// A thread beyond this many characters would crowd out the rest of the run.
constexpr std::size_t kThreadChars = 14'000;

bool sender_matches(const mail::MessageSummary& letter, const std::string& lower_from) {
    return text::to_lower(letter.from_name).find(lower_from) != std::string::npos ||
           text::to_lower(letter.from_addr).find(lower_from) != std::string::npos;
}

// By meaning when the model is loaded and there is a query (the folder, a
// mailbox role, narrows only this path), else by the words of the query and
// the sender. Each path fetches kSearchHits letters, the filters come after.
asio::awaitable<Result<std::vector<mail::MessageSummary>>> find_letters(shell::Runtime& runtime,
                                                                        shell::AppState& state,
                                                                        const std::string& query,
                                                                        const std::string& from,
                                                                        std::optional<std::string> folder) {
    // Arguments are named first: GCC 12 may destroy a temporary argument of a coroutine twice.
    if (auto model = state.embedding_model(); model && !query.empty()) {
        mail::CandidateScope scope{.account_id = {}, .role = std::move(folder)};
        co_return co_await semantic::letters_by_meaning(runtime, state, std::move(model), query, std::move(scope),
                                                        kSearchHits);
    }
    // The sender's words join the search text so that "from" alone finds letters.
    auto search = [text = query + " " + from](store::Store& s) { return mail::search_messages(s, text, kSearchHits); };
    co_return co_await shell::with_store(runtime, state, std::move(search));
}

}  // namespace

asio::awaitable<Result<ToolOutput>> search_mail_tool(shell::Runtime& runtime, shell::AppState& state,
                                                     const json::Value& args, ToolLetters& letters,
                                                     const mail::AccountSelection& accounts) {
    const auto query = agent::text_arg(args, "query");
    const auto from = agent::text_arg(args, "from");
    const auto limit = static_cast<std::size_t>(agent::search_limit_arg(args));
    auto found = co_await find_letters(runtime, state, query, from, agent::folder_arg(args));
    if (!found) co_return std::move(found).error();
    std::vector<mail::MessageSummary> kept;
    const auto lower_from = text::to_lower(from);
    for (auto& letter : *found) {
        if (kept.size() >= limit) break;
        if (!from.empty() && !sender_matches(letter, lower_from)) continue;
        if (!mail::account_selected(accounts, letter.account_id)) continue;
        kept.push_back(std::move(letter));
    }
    json::Value items = json::Value::array();
    for (const auto& letter : kept) items.push_back(letter_item(letter, letter.from_name + " <" + letter.from_addr + ">"));
    letters.insert(letters.end(), kept.begin(), kept.end());
    co_return ToolOutput{compact_json(items), "нашлось писем: " + std::to_string(kept.size())};
}

asio::awaitable<Result<ToolOutput>> read_thread_tool(shell::Runtime& runtime, shell::AppState& state,
                                                     const json::Value& args, ToolLetters& letters,
                                                     const mail::AccountSelection& accounts) {
    const auto id = agent::message_id_arg(args);
    auto store = state.store_handle();
    auto thread = co_await store_jobs::read_thread_job(runtime, std::move(store), accounts, id);
    if (!thread) co_return std::move(thread).error();
    const auto text = writer::thread_prompt_text(thread->letters, thread->identity, std::nullopt);
    const std::string subject = thread->letters.empty() ? "" : thread->letters.back().summary.subject;
    if (!thread->letters.empty()) letters.push_back(thread->letters.back().summary);
    co_return ToolOutput{std::string(text::prefix_chars(text, kThreadChars)),
                         "прочитана переписка: " + std::to_string(thread->letters.size()) + " писем «" + subject + "»"};
}

}  // namespace vrk::assistant
