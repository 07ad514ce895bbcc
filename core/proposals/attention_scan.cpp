/*
 * Finds what is running late among tasks, proposals, letters and chats, and ranks it by fixed
 * rules. collect_attention_items reads the sources from the store and hands them to
 * attention_items, which does no reading itself and depends just on its arguments. There the add_
 * functions append to one list, which is then sorted. Tasks go before missed dates because both
 * share the list of titles already shown; letters and chats do not use it, and letters are kept
 * apart by id instead.
 */
#include "core/proposals/attention_scan.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "core/text/ascii_case.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {

namespace {

constexpr std::int64_t kHour = 3'600;
constexpr std::int64_t kDay = 86'400;
// A task due within two days is already worth a glance.
constexpr std::int64_t kSoonSpan = 2 * kDay;
// Late by more than three days is serious, for tasks and letters alike.
constexpr std::int64_t kLongLate = 3 * kDay;
constexpr std::int64_t kLongUnanswered = 4 * kDay;
// A missed date older than a month is history, not a risk.
constexpr std::int64_t kMissedSpan = 30 * kDay;
constexpr std::int64_t kChatSilence = kDay;
constexpr std::size_t kShortTextChars = 200;
constexpr std::uint32_t kComplaintDays = 14;
constexpr std::uint32_t kComplaintLetters = 10;
constexpr std::int64_t kReplyQueueDays = 10;
constexpr std::int32_t kReplyQueueMinScore = 5;
// Compared whole with the reasons the reply queue gives; if the wording there changes, no
// "owe_reply" item is found.
constexpr std::string_view kAwaitsReply = "ждут вашего ответа";
constexpr std::string_view kImportantPerson = "важный человек";

bool overlaps_any(std::string_view title, const std::vector<std::string>& titles) {
    return std::any_of(titles.begin(), titles.end(), [&](const auto& t) { return text::word_overlap(title, t); });
}

// The shown name when it has letters, else the address.
std::string sender_of(const mail::MessageSummary& letter) {
    return text::trim(letter.from_name).empty() ? letter.from_addr : letter.from_name;
}

// Fills what complaint and reply items share; the callers add title and quote. The address is
// lower-cased as AttentionItem asks, while the shown name keeps its case.
AttentionItem letter_item(const mail::MessageSummary& letter, std::string key, std::string kind, int level) {
    AttentionItem item;
    item.key = std::move(key);
    item.kind = std::move(kind);
    item.level = level;
    item.who = sender_of(letter);
    item.email = text::to_lower(letter.from_addr);
    item.at = letter.date;
    item.source = "mail";
    item.message_id = letter.id;
    return item;
}

// Lists the user's tasks that are overdue or due soon, and the tasks waiting on others once
// overdue. Tasks are taken in list order, so of two with overlapping titles the earlier one stays.
void add_tasks(const std::vector<const TaskDto*>& open, std::int64_t now, std::vector<std::string>& seen,
               std::vector<AttentionItem>& out) {
    for (const TaskDto* task : open) {
        if (!task->due) continue;
        const std::int64_t due = *task->due;
        std::string kind;
        if (task->kind == "waiting") {
            // Someone else's task due at this very second is not late yet, and there is no "soon"
            // kind for it.
            if (due >= now) continue;
            kind = "overdue_theirs";
        } else if (due < now) {
            kind = "overdue_mine";
        } else if (due < now + kSoonSpan) {
            kind = "soon_mine";
        } else {
            continue;
        }
        // Exactly three days late (259,200 seconds) is still level 2; one second more makes it 3.
        const int level = kind == "soon_mine" ? 1 : (now - due > kLongLate ? 3 : 2);
        // Tested after the date checks, so a task left out for its date does not hide a later one
        // with a similar title.
        if (overlaps_any(task->title, seen)) continue;
        seen.push_back(task->title);
        AttentionItem item;
        item.key = "task:" + std::to_string(task->id);
        item.kind = std::move(kind);
        item.level = level;
        item.who = task->who;
        item.email = task->who_email;
        item.title = task->title;
        item.quote = task->quote;
        item.at = due;
        item.source = task->source.empty() ? "manual" : task->source;
        item.source_title = task->source_title;
        item.message_id = task->message_id;
        item.task_id = task->id;
        out.push_back(std::move(item));
    }
}

// A date that passed without becoming a task: one whose title the user
// already made a task of, under any words that overlap, is not missed.
void add_missed(const AttentionSources& sources, const mail::AccountSelection& accounts,
                const std::vector<const TaskDto*>& open, std::int64_t now, std::vector<std::string>& seen,
                std::vector<AttentionItem>& out) {
    for (const auto& p : sources.proposals) {
        if (!mail::account_selected(accounts, p.account_id)) continue;
        if (!p.dated || p.kind == "meeting") continue;
        // The window takes in a start exactly 30 days back (2,592,000 seconds) and leaves out one
        // equal to now.
        if (p.start >= now || now - p.start > kMissedSpan) continue;
        // The open list is searched besides the seen titles because it also holds undated and
        // far-off tasks, which add_tasks passed over without recording.
        const bool tasked = std::any_of(open.begin(), open.end(), [&](const TaskDto* t) {
            return text::word_overlap(t->title, p.title);
        });
        if (tasked || overlaps_any(p.title, seen)) continue;
        seen.push_back(p.title);
        AttentionItem item;
        item.key = "prop:" + std::to_string(p.id);
        item.kind = "missed";
        item.level = 2;
        item.who = p.who;
        item.title = p.title;
        item.quote = p.quote;
        item.at = p.start;
        // The form of origin_ref tells the source: empty is a letter, one with a | is a chat, and
        // anything else is Telegram.
        item.source = p.origin_ref.empty()                               ? "mail"
                      : p.origin_ref.find('|') != std::string::npos ? "chat"
                                                                      : "telegram";
        item.source_title = p.origin_title;
        // The proposal is the thing to act on; its letter is reached through it.
        item.proposal_id = p.id;
        out.push_back(std::move(item));
    }
}

void add_letters(const AttentionSources& sources, const mail::AccountSelection& accounts, std::int64_t now,
                 std::vector<AttentionItem>& out) {
    std::unordered_set<std::int64_t> complaints;
    for (const auto& letter : sources.complaints) {
        if (!mail::account_selected(accounts, letter.summary.account_id)) continue;
        // Remembered so that the reply queue below does not list the same letter a second time at
        // a lower or equal level.
        complaints.insert(letter.summary.id);
        auto item = letter_item(letter.summary, "angry:" + std::to_string(letter.summary.id), "discontent", 3);
        // A complaint shows its text as the title and the subject as the quote, the reverse of the
        // reply items below.
        item.title = letter.snippet;
        item.quote = letter.summary.subject;
        out.push_back(std::move(item));
    }
    for (const auto& queued : sources.reply_queue) {
        const auto& letter = queued.summary;
        // The rules are keyed by lower-cased address, so an unlowered sender would lose the
        // important person's limit and level.
        const auto rule = sources.rules.find(text::ascii_lower(letter.from_addr));
        const bool important = rule != sources.rules.end();
        // A person's own reply time, in whole hours and never under one.
        const std::int64_t limit = important ? std::max<std::int64_t>(rule->second.rule.reply_hours, 1) * kHour : kDay;
        const std::int64_t waited = now - letter.date;
        if (!mail::account_selected(accounts, letter.account_id) || complaints.contains(letter.id) || waited < limit ||
            std::find(queued.reasons.begin(), queued.reasons.end(), kAwaitsReply) == queued.reasons.end())
            continue;
        // An important person's letter is level 3 as soon as its limit has passed. Others start at
        // 2 and reach 3 after more than four days, so 345,600 seconds is still 2.
        const int level = !important && waited <= kLongUnanswered ? 2 : 3;
        auto item = letter_item(letter, "reply:" + std::to_string(letter.id), "owe_reply", level);
        item.title = letter.subject;
        item.quote = std::string(text::prefix_chars(letter.snippet, kShortTextChars));
        if (important) item.source_title = kImportantPerson;
        out.push_back(std::move(item));
    }
}

// Lists the chats silent for at least a day. The mailbox selection is not applied, as a chat
// belongs to no mailbox.
void add_chats(const AttentionSources& sources, std::int64_t now, std::vector<AttentionItem>& out) {
    for (const auto& chat : sources.chats) {
        const std::int64_t silent = now - chat.last_ts;
        if (silent < kChatSilence) continue;
        AttentionItem item;
        item.key = "tg:" + std::to_string(chat.chat_id);
        item.kind = "telegram";
        // Only a chat of kind "user" rises to 2, after more than three days; other kinds stay at 1
        // however long they wait.
        item.level = chat.kind == "user" && silent > kLongLate ? 2 : 1;
        item.who = chat.title;
        item.title = std::string(text::prefix_chars(chat.last_text, kShortTextChars));
        item.at = chat.last_ts;
        item.source = "telegram";
        item.source_title = "непрочитанных: " + std::to_string(chat.unread);
        item.chat_id = chat.chat_id;
        out.push_back(std::move(item));
    }
}

}  // namespace

std::vector<AttentionItem> attention_items(const AttentionSources& sources, const mail::AccountSelection& accounts,
                                           std::int64_t now) {
    // Pointers into sources.tasks, which stays unchanged for the whole scan, so no task is copied.
    std::vector<const TaskDto*> open;
    for (const auto& task : sources.tasks)
        if (task.status == "open" && task_selected(accounts, task)) open.push_back(&task);

    std::vector<AttentionItem> out;
    std::vector<std::string> seen;  // titles listed so far: one item per matter
    add_tasks(open, now, seen, out);
    add_missed(sources, accounts, open, now, seen, out);
    add_letters(sources, accounts, now, out);
    add_chats(sources, now, out);
    // Level 3 at moment 500 comes before level 3 at 900, and both before level 2 at 100. Equal
    // items keep the order in which they were added: tasks, missed dates, letters, chats.
    std::stable_sort(out.begin(), out.end(), [](const AttentionItem& a, const AttentionItem& b) {
        return a.level != b.level ? a.level > b.level : a.at < b.at;
    });
    return out;
}

// The chats come from the caller and the rest from the store. The same now goes to the dated reads
// and to the scan, so their time limits are measured from one moment.
Result<std::vector<AttentionItem>> collect_attention_items(store::Store& store,
                                                           std::vector<telegram::TgContextChat> chats,
                                                           const mail::AccountSelection& accounts, std::int64_t now) {
    AttentionSources sources;
    VRK_TRY_ASSIGN(sources.tasks, list_tasks(store));
    VRK_TRY_ASSIGN(sources.proposals, list_open_proposals(store, "new", now));
    VRK_TRY_ASSIGN(sources.complaints,
                   mail::complaints_awaiting_reply(store, kComplaintDays, kComplaintLetters, now));
    VRK_TRY_ASSIGN(sources.rules, persons::person_rules_by_email(store));
    VRK_TRY_ASSIGN(sources.reply_queue, persons::reply_queue(store, kReplyQueueDays, kReplyQueueMinScore, now));
    sources.chats = std::move(chats);
    return attention_items(sources, accounts, now);
}

}  // namespace vrk::proposals
