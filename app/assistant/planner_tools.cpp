/*
 * Answers the assistant's questions about plans and people: promises, tasks, queued letters,
 * meetings, a brief and contacts. Each tool is a coroutine over a ToolContext: it awaits a store
 * read, hands a failure of that main read back as the error, shapes the rows into JSON, and
 * returns that text for the model with a short Russian count for the user. Small helpers build the
 * more involved items. The commitments and brief tools also append letters to the context's list,
 * so that the answer can show them.
 */
#include "app/assistant/planner_tools.hpp"

#include <algorithm>

#include "app/assistant/tool_output.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/assistant_tool_jobs.hpp"
#include "core/agent/tool_args.hpp"
#include "core/calendar/events_query.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/persons/contacts_overview.hpp"
#include "core/persons/org_index.hpp"
#include "core/persons/person_cards.hpp"
#include "core/proposals/tasks_list.hpp"
#include "core/telegram/chat_context.hpp"
#include "core/text/unicode.hpp"

namespace vrk::assistant {
namespace {

namespace asio = boost::asio;

constexpr std::int64_t kDay = 86'400;
// Lists longer than this tell the model nothing a shorter one would not.
constexpr std::size_t kListedItems = 30;
// Letters of a brief or of the commitments that the answer may show.
constexpr std::size_t kShownLetters = 8;
constexpr std::size_t kTelegramChats = 8;
constexpr std::size_t kContactsFound = 5;
constexpr std::size_t kBodyStartChars = 300;
// Failed or sent letters older than a week are history, not plans.
constexpr std::int64_t kScheduledHistory = 7 * kDay;
// Meetings that ended within the last hour may still be talked about.
constexpr std::int64_t kEventsLookBack = 3'600;

std::string count_text(std::size_t n) { return std::to_string(n); }

json::Value task_item(const proposals::TaskDto& task) {
    return {{"due", time_value(task.due)}, {"kind", task.kind}, {"title", task.title}, {"who", task.who}};
}

// Caps only the letters attached to the answer, not the JSON the model reads. Taking the smaller
// of the two counts keeps the end iterator inside a shorter list: three letters give n = 3, twenty
// give 8.
void show_letters(ToolLetters& letters, const std::vector<mail::MessageSummary>& shown) {
    const auto n = std::min(shown.size(), kShownLetters);
    letters.insert(letters.end(), shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(n));
}

// Any status besides the three named ones reads as a send failure, so a new status needs its own
// line here.
std::string scheduled_status(const std::string& status) {
    if (status == "sent") return "отправлено";
    if (status == "pending") return "ждёт отправки";
    if (status == "sending") return "отправляется";
    return "ошибка отправки";
}

json::Value scheduled_item(const mail::ScheduledLetter& letter) {
    // A payload that does not read is still a letter in the queue.
    auto payload = mail::Outgoing::deserialize(letter.payload);
    // With an unreadable payload the text fields come from a default Outgoing, while id, times,
    // status and error still come from the queue row.
    const auto outgoing = payload ? std::move(*payload) : mail::Outgoing{};
    return {{"body_start", std::string(text::prefix_chars(outgoing.body, kBodyStartChars))},
            {"cc", outgoing.cc},
            {"error", letter.error ? json::Value(*letter.error) : json::Value(nullptr)},
            {"id", letter.id},
            {"send_at", time_value(letter.send_at)},
            {"sent_at", time_value(letter.sent_at)},
            {"status", scheduled_status(letter.status)},
            {"subject", outgoing.subject},
            {"to", outgoing.to}};
}

// No person gives JSON null, so the dossier key is present in each contact either way.
json::Value dossier_of(const std::optional<persons::Person>& person) {
    if (!person) return nullptr;
    return {{"category", person->category},
            {"emails", person->emails},
            {"notes", person->notes},
            {"org", person->org},
            {"role", person->role}};
}

}  // namespace

asio::awaitable<Result<ToolOutput>> my_commitments_tool(ToolContext c) {
    // Days become seconds here: 45 days put the start 3,888,000 seconds before now.
    const auto since = c.now - agent::days_arg(c.args, 45, 3, 180) * kDay;
    auto store = c.state.store_handle();
    auto found = co_await store_jobs::commitments_job(c.runtime, std::move(store), c.accounts, since);
    if (!found) co_return std::move(found).error();
    std::vector<mail::MessageSummary> promise_letters;
    json::Value tasks = json::Value::array(), proposals = json::Value::array(), promises = json::Value::array();
    for (const auto& task : found->open_tasks)
        tasks.push_back({{"due", time_value(task.due)}, {"title", task.title}, {"who", task.who}});
    for (const auto& p : found->proposals_pending)
        proposals.push_back({{"date", time_value(p.start)}, {"kind", p.kind}, {"title", p.title}, {"who", p.who}});
    for (const auto& sent : found->promises_in_sent) {
        promises.push_back({{"date", time_value(sent.letter.date)},
                            {"id", sent.letter.id},
                            {"promises", sent.promises},
                            {"subject", sent.letter.subject},
                            {"to", sent.to}});
        // Collected beside the JSON because show_letters needs whole summaries; the JSON holds all
        // the promises found, the letter list only the first eight.
        promise_letters.push_back(sent.letter);
    }
    show_letters(c.letters, promise_letters);
    co_return ToolOutput{
        compact_json({{"open_tasks", tasks}, {"pending_proposals", proposals}, {"promises_in_sent", promises}}),
        "задач: " + count_text(tasks.size()) + ", предложений: " + count_text(proposals.size()) +
            ", обещаний в отправленных: " + count_text(promises.size())};
}

asio::awaitable<Result<ToolOutput>> list_tasks_tool(ToolContext c) {
    auto read = [](store::Store& s) { return proposals::list_tasks(s); };
    auto tasks = co_await shell::with_store(c.runtime, c.state, std::move(read));
    if (!tasks) co_return std::move(tasks).error();
    json::Value items = json::Value::array();
    for (const auto& task : *tasks) {
        // Counts kept tasks, not rows read, so closed tasks or those of other mailboxes take no
        // place. The summary counts the same list and thus stops at thirty.
        if (items.size() >= kListedItems) break;
        if (task.status == "open" && proposals::task_selected(c.accounts, task)) items.push_back(task_item(task));
    }
    co_return ToolOutput{compact_json(items), "открытых задач: " + count_text(items.size())};
}

asio::awaitable<Result<ToolOutput>> list_scheduled_tool(ToolContext c) {
    auto read = [now = c.now](store::Store& s) { return mail::scheduled_list(s, now); };
    auto queue = co_await shell::with_store(c.runtime, c.state, std::move(read));
    if (!queue) co_return std::move(queue).error();
    const auto cutoff = c.now - kScheduledHistory;
    json::Value items = json::Value::array();
    std::size_t pending = 0;
    for (const auto& letter : *queue) {
        if (!mail::account_selected(c.accounts, letter.account_id)) continue;
        // Counted before the list limit, and the loop has no early exit, so the summary gives the
        // full number: forty pending letters show as 40 beside thirty items.
        if (letter.status == "pending") ++pending;
        const bool waiting = letter.status == "pending" || letter.status == "sending";
        // Waiting letters are listed whatever their date, while there is room; the others need a
        // time within the last week, the sending time if there is one, else the planned one. A
        // letter sent three days ago stays, and one that failed with a planned time eight days ago
        // and no sent_at goes.
        if (items.size() < kListedItems && (waiting || letter.sent_at.value_or(letter.send_at) > cutoff))
            items.push_back(scheduled_item(letter));
    }
    co_return ToolOutput{compact_json(items), "отложенных писем: " + count_text(pending)};
}

asio::awaitable<Result<ToolOutput>> list_events_tool(ToolContext c) {
    const auto days = agent::days_arg(c.args, 7, 1, 60);
    // The read captures copies of its bounds and mailboxes and hands the mailboxes to the query,
    // so no mailbox check follows below. With 7 days the range runs from 3,600 seconds before now
    // to 604,800 seconds after it.
    auto read = [from = c.now - kEventsLookBack, to = c.now + days * kDay, accounts = c.accounts](store::Store& s) {
        return calendar::events_in_range(s, from, to, accounts);
    };
    auto events = co_await shell::with_store(c.runtime, c.state, std::move(read));
    if (!events) co_return std::move(events).error();
    json::Value items = json::Value::array();
    for (const auto& e : *events)
        if (e.event.status != "cancelled")
            items.push_back({{"end", time_value(e.event.end)},
                             {"organizer", e.event.organizer},
                             {"response", e.response},
                             {"start", time_value(e.event.start)},
                             {"title", e.event.summary}});
    co_return ToolOutput{compact_json(items), "встреч: " + count_text(items.size())};
}

asio::awaitable<Result<ToolOutput>> brief_tool(ToolContext c) {
    auto store = c.state.store_handle();
    auto brief = co_await store_jobs::brief_tool_job(c.runtime, std::move(store), c.accounts, c.now);
    if (!brief) co_return std::move(brief).error();
    // Attaches at most eight unread letters, while the unread list in the JSON below is not cut
    // here.
    show_letters(c.letters, brief->unread_latest);
    json::Value events = json::Value::array(), tasks = json::Value::array(), telegram = json::Value::array(),
                unread = json::Value::array();
    for (const auto& e : brief->events_next_24h)
        events.push_back({{"start", time_value(e.event.start)}, {"title", e.event.summary}});
    for (const auto& task : brief->tasks_due_or_overdue) tasks.push_back(task_item(task));
    // Chats come from a call apart from the store read above, which is given neither the store nor
    // the chosen mailboxes, only the limit of eight. They are not counted in the summary.
    for (const auto& chat : telegram::tg_enabled_chats_for_context(kTelegramChats))
        telegram.push_back({{"chat", std::to_string(chat.chat_id)},
                            {"date", time_value(chat.last_ts)},
                            {"last", chat.last_text},
                            {"title", chat.title},
                            {"unread", chat.unread}});
    for (const auto& letter : brief->unread_latest) unread.push_back(letter_item(letter, letter.from_name));
    co_return ToolOutput{compact_json({{"events_next_24h", events},
                                       {"proposals_waiting", brief->proposals_waiting},
                                       {"tasks_due_or_overdue", tasks},
                                       {"telegram_unread", telegram},
                                       {"unread_latest", unread},
                                       {"unread_total", brief->unread_total}}),
                         "непрочитанных: " + std::to_string(brief->unread_total) +
                             ", предложений: " + std::to_string(brief->proposals_waiting) +
                             ", срочных задач: " + count_text(tasks.size()) + ", встреч: " + count_text(events.size())};
}

asio::awaitable<Result<ToolOutput>> find_contact_tool(ToolContext c) {
    // The index must exist before the overview, and both are read in one store job. The lambda's
    // return type is spelled out so that an early error and the final result share one type.
    auto find = [name = agent::contact_name_arg(c.args)](store::Store& s) -> Result<std::vector<persons::ContactOverview>> {
        VRK_TRY_ASSIGN(auto index, persons::org_domain_index(s, {}));
        return persons::contacts_overview(s, name, kContactsFound, index, {});
    };
    auto contacts = co_await shell::with_store(c.runtime, c.state, std::move(find));
    if (!contacts) co_return std::move(contacts).error();
    json::Value items = json::Value::array();
    // One more store read per contact, awaited in turn, so the items keep the order of the
    // overview; kContactsFound is what holds down the number of these reads.
    for (const auto& contact : *contacts) {
        auto owner = [email = contact.email](store::Store& s) { return persons::person_by_email(s, email); };
        // A read error and an address without a person end the same way, with a null dossier; only
        // the main read above can fail the tool.
        auto person = co_await shell::with_store(c.runtime, c.state, std::move(owner));
        // A dossier that cannot be read leaves the contact without one.
        items.push_back({{"dossier", dossier_of(person ? *person : std::nullopt)},
                         {"email", contact.email},
                         {"name", contact.name},
                         {"org", contact.org},
                         {"phone", contact.phone},
                         {"title", contact.title}});
    }
    co_return ToolOutput{compact_json(items), "контактов: " + count_text(items.size())};
}

}  // namespace vrk::assistant
