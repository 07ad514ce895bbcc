/*
 * Builds one writer request from the chosen letters and runs it against several providers in
 * parallel. The letters, the identity, the participants and any attachments are gathered step by
 * step first, and the finished request is put in a shared object that every run points to. Each
 * run writes into a slot of its own, so the results keep the order of the inputs whichever run
 * ends first. Nothing is launched until all the gathering has succeeded.
 */
#include "app/models/compare_models.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/letters/letter_attachments.hpp"
#include "app/models/personal_gateway.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/time/unix_time.hpp"
#include "core/writer/letter_roles.hpp"
#include "core/writer/writer_request.hpp"

namespace vrk::models {
namespace {

namespace asio = boost::asio;

// Three hours of 3600 seconds, added to UTC before the day is cut off.
constexpr std::int64_t kMoscowOffsetSeconds = 10'800;

// The letters' mailbox names the user: its address, and its sender name when set.
void use_mailbox_identity(const shell::AppState& state, const std::vector<mail::MessageDetail>& letters,
                          persons::UserIdentity& identity) {
    // With no letters, or an account that is not found, the identity stays as it was loaded. An
    // empty sender name likewise keeps the loaded name while the address is still replaced.
    if (letters.empty()) return;
    auto account = mail::find_account(state.store(), letters.back().summary.account_id);
    if (!account) return;
    identity.primary = account->email;
    if (!account->sender_name.empty()) identity.name = account->sender_name;
}

// Turns a run that returns a value into one that returns nothing and fills `slot`, which lets all
// launches share one type. The slot is held by reference, so it must stay in place until the run
// ends.
asio::awaitable<void> run_into(ComparisonInput input, std::optional<ComparisonResult>& slot) {
    slot = co_await model_comparison_run(std::move(input));
}

}  // namespace

writer::WriterTask comparison_task(std::string_view task) {
    if (task == "draft") return writer::WriterTask::Draft;
    if (task == "plan") return writer::WriterTask::Plan;
    return writer::WriterTask::Summary;
}

// The shift can change the date: 21:30 UTC on 14 December 2026 is 00:30 on the 15th in Moscow, so
// the text reads "2026-12-15 (15.12.2026, Tuesday)".
std::string comparison_today(std::int64_t unix_seconds) {
    // Starts with Sunday because c_encoding() counts Sunday as 0.
    static constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                             "Thursday", "Friday", "Saturday"};
    const std::chrono::sys_seconds moment{std::chrono::seconds{unix_seconds + kMoscowOffsetSeconds}};
    // floor rounds towards the past, so a moment before 1970 also lands on its own day: a shifted
    // value of -1 second is 31 December 1969, where truncation would give 1 January 1970.
    const auto day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date{day};
    const int y = static_cast<int>(date.year());
    const unsigned m = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    return fmt::format("{:04}-{:02}-{:02} ({:02}.{:02}.{:04}, {})", y, m, d, d, m, y,
                       kWeekdays[std::chrono::weekday{day}.c_encoding()]);
}

asio::awaitable<Result<std::vector<ComparisonResult>>> compare_models(shell::AppHandle app, shell::AppState& state,
                                                                      ComparisonAsk ask) {
    // The arguments of every co_await here are named first: g++ 12 destroys a
    // temporary that lives across a co_await twice.
    auto store = state.store_handle();
    auto loaded = co_await store_jobs::letters_with_identity_job(app.runtime(), std::move(store),
                                                                 std::move(ask.message_ids));
    if (!loaded) co_return std::move(loaded).error();
    // Both names refer into `loaded`, so the changes to the identity below are made in place.
    auto& [letters, identity] = *loaded;
    // Comes before anything that reads the identity, so that the prompt and the letter roles both
    // see the mailbox's address and name.
    use_mailbox_identity(state, letters, identity);

    const auto task = comparison_task(ask.task);
    writer::WriterAsk writer_ask{.task = task};
    // The plan is asked for what lies after today; the summary has no instruction.
    if (task == writer::WriterTask::Plan) writer_ask.instruction = comparison_today(time::unix_seconds_now());
    else if (task == writer::WriterTask::Draft) writer_ask.instruction = std::move(ask.instruction);
    auto participants_store = state.store_handle();
    const std::string participants =
        co_await store_jobs::participants_context_for_prompt(app.runtime(), std::move(participants_store), letters);
    // The plan reads the letters alone; the compared answers get every file the
    // writer would read, with no limit of their own.
    std::vector<documents::AttachmentText> attachments;
    // For a task that reads no attachments the list stays empty and no file is loaded.
    if (writer::reads_attachments(task)) attachments = co_await letters::load_letter_attachments(app, state, letters);
    // Shared ownership keeps the single request alive for as long as any input or run still holds
    // it.
    auto shared = std::make_shared<ComparisonShared>();
    shared->request = writer::writer_request(writer_ask, letters, identity, participants, attachments, std::nullopt);
    shared->plan = task == writer::WriterTask::Plan;

    auto providers = co_await load_provider_list(app.runtime(), state);
    if (!providers) co_return providers.error();
    // The roles need the identity, so they are worked out before it is moved away on the next
    // line.
    if (shared->plan) shared->letters = writer::plan_letter_roles(letters, identity);
    shared->identity = std::move(identity);

    // In the order of the stored list; an id asked twice still gives one run.
    std::vector<ComparisonInput> inputs;
    // Walking the stored list rather than the asked ids also drops unknown ids silently: with a,
    // b, c stored, asking for c, a, c, x runs a and then c.
    for (auto& entry : providers->items)
        if (std::ranges::find(ask.provider_ids, entry.id) != ask.provider_ids.end())
            inputs.push_back({.provider_id = entry.id,
                              .name = entry.name,
                              .config = std::move(entry.config),
                              .shared = shared,
                              .clock = state.models().clock()});

    // Sized once and never resized, because every launched run keeps a reference to its element.
    std::vector<std::optional<ComparisonResult>> slots(inputs.size());
    auto executor = co_await asio::this_coro::executor;
    using Launch = decltype(asio::co_spawn(executor, std::declval<asio::awaitable<void>>(), asio::deferred));
    // With asio::deferred the launches are only prepared here; they start together when the group
    // below is awaited.
    std::vector<Launch> launches;
    launches.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        launches.push_back(asio::co_spawn(executor, run_into(std::move(inputs[i]), slots[i]), asio::deferred));
    // With no matching provider there is nothing to wait for, and the result is an empty list
    // rather than an error.
    if (!launches.empty()) {
        // wait_for_all lets every run finish and cancels none when another ends early.
        auto [order, faults] = co_await asio::experimental::make_parallel_group(std::move(launches))
                                   .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
        // An exception is passed on only now, when no run can still be writing into the slots.
        for (auto& fault : faults)
            if (fault) std::rethrow_exception(fault);
    }
    std::vector<ComparisonResult> results;
    results.reserve(slots.size());
    // Every slot is filled at this point: a run that ended without an exception has assigned its
    // own.
    for (auto& slot : slots) results.push_back(std::move(*slot));
    co_return results;
}

}  // namespace vrk::models
