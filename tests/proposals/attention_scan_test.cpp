// The risk map's scan on hand-made sources at a fixed moment: which tasks,
// proposals, letters and chats are running late, with which kind and level at
// the edges of each span, one item per matter, the mailbox choice, and the
// order of the list.
#include <gtest/gtest.h>

#include "core/proposals/attention_scan.hpp"

namespace vrk::test {
namespace {

using proposals::AttentionItem;
using proposals::AttentionSources;

// Feeds hand-built sources to attention_items and compares the list it returns, with no store or
// clock involved. The small builders fill in just enough for a source to be considered, and a test
// then changes the one field it is about. Dates are written as distances from kNow, which is also
// the moment passed to the scan, so an edge can be hit to the second. Most checks go through
// listed, which keeps key, kind and level; the field test compares whole items.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;

// No mailbox is set here, and such a task still gets through a choice of mailboxes, as the test of
// the mailbox choice shows.
proposals::TaskDto task(std::int64_t id, std::string title, std::optional<std::int64_t> due,
                        std::string kind = "todo") {
    proposals::TaskDto t;
    t.id = id;
    t.title = std::move(title);
    t.due = due;
    t.kind = std::move(kind);
    t.status = "open";
    return t;
}

// A deadline that is new and dated is what the scan can report as missed. The tests below switch
// the kind to meeting or clear dated to see the proposal left out.
proposals::ProposalDto proposal(std::int64_t id, std::string title, std::int64_t start) {
    proposals::ProposalDto p;
    p.id = id;
    p.account_id = "a1";
    p.kind = "deadline";
    p.title = std::move(title);
    p.start = start;
    p.status = "new";
    p.dated = true;
    return p;
}

mail::MessageSummary letter(std::int64_t id, std::int64_t date, std::string from = "anna@corp.ru") {
    mail::MessageSummary s;
    s.id = id;
    s.account_id = "a1";
    s.from_addr = std::move(from);
    s.subject = "Тема " + std::to_string(id);
    s.snippet = "Текст";
    s.date = date;
    return s;
}

// The default reason is the one that makes a letter count as an owed reply. With another reason in
// its place the same letter gives no item, however old it is.
persons::ReplyQueueItem waiting(mail::MessageSummary s, std::vector<std::string> reasons = {"ждут вашего ответа"}) {
    return {std::move(s), 5, std::move(reasons)};
}

// The 3 is the unread count, which comes back in the item's source_title, and the text "Ответь"
// becomes its title.
telegram::TgContextChat chat(std::int64_t id, std::string kind, std::int64_t last_ts) {
    return {id, "Чат " + std::to_string(id), std::move(kind), 3, "Ответь", last_ts};
}

// Needed for Cyrillic: the fill constructor of std::string repeats a single char, while "ж" takes
// two bytes in UTF-8.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// "key kind level" of each item, in list order.
std::vector<std::string> listed(const AttentionSources& sources, const mail::AccountSelection& accounts = {}) {
    std::vector<std::string> out;
    for (const auto& item : proposals::attention_items(sources, accounts, kNow))
        out.push_back(item.key + " " + item.kind + " " + std::to_string(item.level));
    return out;
}

TEST(AttentionScan, KindsAndLevelsAtTheEdgesOfEachSpan) {
    struct Case {
        const char* name;
        AttentionSources sources;
        std::vector<std::string> expected;
    };
    // Each edge is tried at the exact second and one second beyond. A task 259,200 seconds late
    // (three days) is level 2, at 259,201 it is level 3; a reply turns from 2 to 3 after 345,600
    // seconds (four days). A reply or chat enters the list at exactly 86,400 seconds of silence,
    // so 86,399 gives nothing. A missed date stays through 2,592,000 seconds (thirty days) and
    // drops out one second later.
    const std::vector<Case> cases = {
        {"due now is soon, not late", {.tasks = {task(1, "Отчёт", kNow)}}, {"task:1 soon_mine 1"}},
        {"due in exactly two days is not listed", {.tasks = {task(1, "Отчёт", kNow + 2 * kDay)}}, {}},
        {"three days late is still level 2", {.tasks = {task(1, "Отчёт", kNow - 3 * kDay)}}, {"task:1 overdue_mine 2"}},
        {"a second more is level 3", {.tasks = {task(1, "Отчёт", kNow - 3 * kDay - 1)}}, {"task:1 overdue_mine 3"}},
        {"no due time, nothing", {.tasks = {task(1, "Отчёт", std::nullopt)}}, {}},
        {"a waiting task due now is not late", {.tasks = {task(1, "Отчёт", kNow, "waiting")}}, {}},
        {"a waiting task", {.tasks = {task(1, "Отчёт", kNow - 3 * kDay - 1, "waiting")}}, {"task:1 overdue_theirs 3"}},
        {"a date passed now is not missed yet", {.proposals = {proposal(5, "Оплатить счёт", kNow)}}, {}},
        {"thirty days ago is still missed", {.proposals = {proposal(5, "Оплатить счёт", kNow - 30 * kDay)}},
         {"prop:5 missed 2"}},
        {"a second older is history", {.proposals = {proposal(5, "Оплатить счёт", kNow - 30 * kDay - 1)}}, {}},
        {"a complaint", {.complaints = {{letter(7, kNow - kDay), "Верните деньги."}}}, {"angry:7 discontent 3"}},
        {"a reply owed for less than a day", {.reply_queue = {waiting(letter(8, kNow - kDay + 1))}}, {}},
        {"a reply owed for a day", {.reply_queue = {waiting(letter(8, kNow - kDay))}}, {"reply:8 owe_reply 2"}},
        {"four days is still level 2", {.reply_queue = {waiting(letter(8, kNow - 4 * kDay))}}, {"reply:8 owe_reply 2"}},
        {"a second more is level 3", {.reply_queue = {waiting(letter(8, kNow - 4 * kDay - 1))}}, {"reply:8 owe_reply 3"}},
        {"queued for another reason", {.reply_queue = {waiting(letter(8, kNow - 9 * kDay), {"вас просят"})}}, {}},
        {"a chat silent for less than a day", {.chats = {chat(9, "user", kNow - kDay + 1)}}, {}},
        {"a chat silent for a day", {.chats = {chat(9, "user", kNow - kDay)}}, {"tg:9 telegram 1"}},
        {"a person silent for over three days", {.chats = {chat(9, "user", kNow - 3 * kDay - 1)}}, {"tg:9 telegram 2"}},
        {"a group stays low however old", {.chats = {chat(9, "group", kNow - 300 * kDay)}}, {"tg:9 telegram 1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(listed(c.sources), c.expected) << c.name;
}

TEST(AttentionScan, FieldsOfEachKind) {
    auto t = task(1, "Подписать акт", kNow - kDay);
    t.who = "Анна";
    t.who_email = "anna@corp.ru";
    t.quote = "подпишите акт";
    t.message_id = 40;
    t.source_title = "Письмо";
    auto p = proposal(5, "Оплатить счёт", kNow - kDay);
    p.who = "Борис";
    p.quote = "оплатите до пятницы";
    p.origin_ref = "box|room";
    p.origin_title = "Бухгалтерия";
    AttentionSources sources{.tasks = {t}, .proposals = {p}};
    // The address is mixed case on purpose: who shows it as written, while email must come out in
    // lower case. The blank name below makes who fall back to the address.
    auto owed = letter(8, kNow - 2 * kDay, "Boss@Corp.RU");
    owed.from_name = "  ";
    // 210 characters that have to be cut to 200, which leaves 50 of the 60 "ж". A cut at 200 bytes
    // would leave 25 of them, so this tells counting characters from counting bytes.
    owed.snippet = std::string(150, 'x') + repeat("ж", 60);
    sources.reply_queue = {waiting(owed)};
    sources.chats = {chat(9, "user", kNow - 2 * kDay)};
    const auto items = proposals::attention_items(sources, {}, kNow);
    ASSERT_EQ(items.size(), 4u);

    // The item's moment is the due time. The task carries a letter's id, yet its source stays
    // "manual", since the letter does not decide it.
    AttentionItem expected_task{.key = "task:1", .kind = "overdue_mine", .level = 2, .who = "Анна",
                                .email = "anna@corp.ru", .title = "Подписать акт", .quote = "подпишите акт",
                                .at = kNow - kDay, .source = "manual", .source_title = "Письмо", .message_id = 40,
                                .task_id = 1};
    // Same level and same moment as the task, so the expected list below also fixes that the task
    // goes before the proposal.
    AttentionItem expected_proposal{.key = "prop:5", .kind = "missed", .level = 2, .who = "Борис",
                                    .title = "Оплатить счёт", .quote = "оплатите до пятницы", .at = kNow - kDay,
                                    .source = "chat", .source_title = "Бухгалтерия", .proposal_id = 5};
    AttentionItem expected_reply{.key = "reply:8", .kind = "owe_reply", .level = 2, .who = "Boss@Corp.RU",
                                 .email = "boss@corp.ru", .title = "Тема 8",
                                 .quote = std::string(150, 'x') + repeat("ж", 50), .at = kNow - 2 * kDay,
                                 .source = "mail", .message_id = 8};
    AttentionItem expected_chat{.key = "tg:9", .kind = "telegram", .level = 1, .who = "Чат 9", .title = "Ответь",
                                .at = kNow - 2 * kDay, .source = "telegram", .source_title = "непрочитанных: 3",
                                .chat_id = 9};
    // Level 2 before level 1; within level 2 the oldest moment first.
    EXPECT_EQ(items, (std::vector<AttentionItem>{expected_reply, expected_task, expected_proposal, expected_chat}));

    // The source is told from the form of origin_ref: empty means a letter, two parts joined by a
    // bar a chat room, a bare number a Telegram chat.
    for (const auto& [ref, source] : std::vector<std::pair<std::string, std::string>>{
             {"", "mail"}, {"box|room", "chat"}, {"12345", "telegram"}}) {
        p.origin_ref = ref;
        EXPECT_EQ(proposals::attention_items({.proposals = {p}}, {}, kNow).at(0).source, source) << ref;
    }
}

TEST(AttentionScan, OneItemPerMatterAndTheMailboxChoice) {
    // Not listed itself for want of a due time, but still an open task, so it keeps proposal 5
    // about the same payment out.
    auto undated = task(3, "Оплатить счёт поставщику", std::nullopt);
    auto other_box = task(4, "Созвон с юристом", kNow - kDay);
    other_box.account_id = "a2";
    auto elsewhere = proposal(6, "Прислать договор", kNow - kDay);
    elsewhere.account_id = "a2";
    auto meeting = proposal(7, "Планёрка отдела", kNow - kDay);
    meeting.kind = "meeting";
    auto undated_proposal = proposal(8, "Позвонить бухгалтеру", kNow - kDay);
    undated_proposal.dated = false;
    // This letter goes into both the complaints and the reply queue, and must come out once, as
    // the complaint.
    auto complaint_letter = letter(10, kNow - 5 * kDay);
    auto other_letter = letter(11, kNow - 5 * kDay);
    other_letter.account_id = "a2";
    // Tasks 1 and 2 have the same words in another order, and the late one stays. Proposal 9
    // repeats them with another word form, "квартальный" for "квартал", and is still taken for the
    // same matter.
    const AttentionSources sources{
        .tasks = {task(1, "Подготовить отчёт квартал", kNow - kDay), task(2, "Отчёт квартал подготовить", kNow),
                  undated, other_box},
        // The first repeats the open undated task, the second the listed task.
        .proposals = {proposal(5, "Оплатить счёт поставщика", kNow - kDay),
                      proposal(9, "Подготовить квартальный отчёт", kNow - kDay), elsewhere, meeting,
                      undated_proposal},
        .complaints = {{complaint_letter, "Плохо."}, {other_letter, "Плохо."}},
        .reply_queue = {waiting(complaint_letter), waiting(other_letter)},
    };
    EXPECT_EQ(listed(sources, std::vector<std::string>{"a1"}),
              (std::vector<std::string>{"angry:10 discontent 3", "task:1 overdue_mine 2"}));
    // An empty choice means all mailboxes, so the three items of a2 join the list. Within a level
    // the moments are equal here, and tasks come before proposals.
    EXPECT_EQ(listed(sources, std::vector<std::string>{}),
              (std::vector<std::string>{"angry:10 discontent 3", "angry:11 discontent 3", "task:1 overdue_mine 2",
                                        "task:4 overdue_mine 2", "prop:6 missed 2"}));
}

TEST(AttentionScan, AnImportantSendersOwnReplyTime) {
    AttentionSources sources;
    sources.rules["boss@corp.ru"] = {1, "Босс", {.reply_hours = 0}};
    // A longer time of one's own replaces the usual day: at 47 hours the letter is not owed yet,
    // at 48 it is.
    sources.rules["slow@corp.ru"] = {2, "Медленный", {.reply_hours = 48}};
    sources.reply_queue = {waiting(letter(1, kNow - 3'600, "Boss@corp.ru")),
                           waiting(letter(2, kNow - 3'599, "boss@corp.ru")),
                           waiting(letter(3, kNow - 47 * 3'600, "slow@corp.ru")),
                           waiting(letter(4, kNow - 48 * 3'600, "slow@corp.ru"))};
    const auto items = proposals::attention_items(sources, {}, kNow);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key, "reply:4");
    EXPECT_EQ(items[1].key, "reply:1");
    for (const auto& item : items) {
        // Both waited less than the four days that other senders need for level 3; the sender's
        // rule raises them at once.
        EXPECT_EQ(item.level, 3) << item.key;
        EXPECT_EQ(item.source_title, "важный человек") << item.key;
    }
}

}  // namespace
}  // namespace vrk::test
