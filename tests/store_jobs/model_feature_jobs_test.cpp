// The blocking store jobs behind the model features, on a real store: which
// letters, tasks, proposals and events each keeps, and what its failures say.
#include <gtest/gtest.h>

#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/assistant_tool_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "app/store_jobs/single_store_jobs.hpp"
#include "core/calendar/event_rows.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

// Joins the mail store fixture to a runtime, so that a test seeds rows directly and then drives a
// job on the same store through handle(). A job's answer can be compared at once, because run()
// returns only when the job has finished.
class ModelFeatureJobs : public ::testing::Test, public MailStore {
protected:
    // Takes over the awaitable and blocks the test thread until it has a result, so whatever a job
    // wrote is there for the next statement. An awaitable runs once; a second run needs a new job
    // call.
    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }
    // The text is pasted after VALUES as it stands, so one call can add several rows. Each tuple
    // must follow the column order above, with its strings quoted and NULL spelled out for an
    // absent account or due time.
    void task(const std::string& values) {
        exec("INSERT INTO tasks (account_id, kind, title, due, status, created_at) VALUES " + values);
    }
    // Keeps the order of the job's answer, so the comparisons below check sorting as well as
    // membership.
    std::vector<std::string> titles(const std::vector<proposals::TaskDto>& tasks) {
        std::vector<std::string> out;
        for (const auto& t : tasks) out.push_back(t.title);
        return out;
    }
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

std::vector<std::int64_t> ids_of(const std::vector<mail::MessageDetail>& letters) {
    std::vector<std::int64_t> ids;
    for (const auto& l : letters) ids.push_back(l.summary.id);
    return ids;
}

TEST_F(ModelFeatureJobs, ContextJobsSkipLettersThatDoNotLoad) {
    const auto first = add({.subject = "Первое"});
    const auto second = add({.account = "b", .subject = "Второе"});
    // No letter has id 999, and it is dropped without failing the job. The repeated id is answered
    // twice and in the order asked, giving second, first, second; the accounts stay at two for
    // these three letters.
    auto context = run(store_jobs::writer_context_job(runtime, handle(), {second, 999, first, second}));
    ASSERT_TRUE(context.ok()) << context.error().text();
    EXPECT_EQ(ids_of(context->letters), (std::vector<std::int64_t>{second, first, second}));
    EXPECT_EQ(context->accounts.size(), 2u);

    // A missing letter is a successful answer with no letter here, while the analysis job below
    // fails and names the id.
    auto reminder = run(store_jobs::reminder_context_job(runtime, handle(), 999));
    ASSERT_TRUE(reminder.ok());
    EXPECT_FALSE(reminder->letter);

    auto missing = run(store_jobs::analysis_context_job(runtime, handle(), 999));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "не найдено: письмо 999");
}

TEST_F(ModelFeatureJobs, ReadThreadKeepsToTheSelection) {
    // The binned letter is the newest of thread t, so a filter by date alone would not hide it.
    const auto binned = add({.role = "trash", .date = 30, .thread_key = "t"});
    const auto one = add({.date = 10, .thread_key = "t"});
    const auto two = add({.date = 20, .thread_key = "t"});
    const auto alone = add({.date = 5});
    const auto other = add({.account = "b"});

    // Starting from the binned letter still finds its thread, but the answer leaves that letter
    // out and runs from the oldest, date 10 and then 20.
    auto thread = run(store_jobs::read_thread_job(runtime, handle(), std::nullopt, binned));
    ASSERT_TRUE(thread.ok()) << thread.error().text();
    EXPECT_EQ(ids_of(thread->letters), (std::vector<std::int64_t>{one, two}));
    // An empty selection restricts nothing, just like an absent one. A letter added without a
    // thread key comes back alone instead of being grouped with others.
    EXPECT_EQ(ids_of(run(store_jobs::read_thread_job(runtime, handle(), std::vector<std::string>{}, alone))->letters),
              std::vector<std::int64_t>{alone});

    // The letter exists, but in mailbox b while only a1 is selected; the job answers with an
    // error, not with an empty thread.
    auto refused = run(store_jobs::read_thread_job(runtime, handle(), std::vector<std::string>{"a1"}, other));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "письмо из другого ящика — вне выбранных");
}

TEST_F(ModelFeatureJobs, CommitmentsAreLimited) {
    // 230 sent letters with a promise each, the newest quoting its promise only.
    for (int i = 0; i < 230; ++i) add({.role = "sent", .body = "Добрый день. Пришлю договор завтра.", .date = 1000 + i});
    // Quoted lines do not count as promises: this letter is newer than the rest, yet the first
    // result below is dated 1229.
    add({.role = "sent", .body = "Спасибо!\n\n> Пришлю договор завтра.", .date = 5000});
    task("('a1', 'todo', 'Моё', NULL, 'open', 1), (NULL, 'todo', 'Общее', NULL, 'open', 1), "
         "('b', 'todo', 'Чужое', NULL, 'open', 1), ('a1', 'waiting', 'Жду', NULL, 'open', 1), "
         "('a1', 'todo', 'Сделано', NULL, 'done', 1)");

    // The dates run from 1000 to 1229, so 130 of the plain promises lie at or after 1100. The
    // answer stops at 25, newest first: 1229 down to 1205.
    auto found = run(store_jobs::commitments_job(runtime, handle(), std::vector<std::string>{"a1"}, 1100));
    ASSERT_TRUE(found.ok()) << found.error().text();
    EXPECT_EQ(titles(found->open_tasks), (std::vector<std::string>{"Моё", "Общее"}));
    ASSERT_EQ(found->promises_in_sent.size(), 25u);
    EXPECT_EQ(found->promises_in_sent.front().letter.date, 1229);
    EXPECT_EQ(found->promises_in_sent.back().letter.date, 1205);
    // Only the sentence holding the promise is kept; the greeting before it is not.
    EXPECT_EQ(found->promises_in_sent.front().promises, std::vector<std::string>{"Пришлю договор завтра."});

    // A letter dated exactly at the start is examined.
    auto late = run(store_jobs::commitments_job(runtime, handle(), std::nullopt, 1229));
    ASSERT_TRUE(late.ok());
    ASSERT_EQ(late->promises_in_sent.size(), 1u);
    EXPECT_EQ(late->promises_in_sent[0].letter.date, 1229);
}

TEST_F(ModelFeatureJobs, OnlyTheNewestTwoHundredSentLettersAreExamined) {
    // With 200 newer letters this one is number 201. The start of 0 does not exclude it, so only
    // the limit on examined letters can make the result empty.
    add({.role = "sent", .body = "Пришлю договор завтра.", .date = 100});
    for (int i = 0; i < 200; ++i) add({.role = "sent", .body = "Спасибо.", .date = 1000 + i});
    auto found = run(store_jobs::commitments_job(runtime, handle(), std::nullopt, 0));
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->promises_in_sent.empty());
}

TEST_F(ModelFeatureJobs, BriefCoversTheNextDay) {
    const std::int64_t now = 1'700'000'000;
    mailbox("a1", "inbox");
    // The end of the day is exclusive: now + 86399 is in and now + 86400 is out. Overdue tasks
    // have no lower bound in this case, both kinds count, and a task without a due time is left
    // out. The overdue row is inserted after the nearly-due one but expected first, so the answer
    // is ordered by due time.
    task("('a1', 'todo', 'Ровно через сутки', " + std::to_string(now + 86'400) + ", 'open', 1), " +
         "('a1', 'waiting', 'Почти сутки', " + std::to_string(now + 86'399) + ", 'open', 1), " +
         "('a1', 'todo', 'Неделю назад', " + std::to_string(now - 7 * 86'400) + ", 'open', 1), " +
         "('a1', 'todo', 'Без срока', NULL, 'open', 1), " +
         "('b', 'todo', 'Чужой', " + std::to_string(now) + ", 'open', 1)");
    calendar::Event soon{.uid = "soon", .summary = "Встреча", .start = now + 3600, .end = now + 7200};
    // Starts exactly 86400 seconds after now, which puts it just outside the window, as with the
    // first task.
    calendar::Event later{.uid = "later", .summary = "Потом", .start = now + 86'400, .end = now + 90'000};
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", soon).ok());
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", later).ok());
    // One unread letter in each mailbox; a total of 1 shows that the count follows the selection
    // too.
    add({.seen = false});
    add({.account = "b", .seen = false});

    auto brief = run(store_jobs::brief_tool_job(runtime, handle(), std::vector<std::string>{"a1"}, now));
    ASSERT_TRUE(brief.ok()) << brief.error().text();
    EXPECT_EQ(titles(brief->tasks_due_or_overdue), (std::vector<std::string>{"Неделю назад", "Почти сутки"}));
    ASSERT_EQ(brief->events_next_24h.size(), 1u);
    EXPECT_EQ(brief->events_next_24h[0].event.uid, "soon");
    EXPECT_EQ(brief->unread_total, 1);
}

TEST_F(ModelFeatureJobs, EventFiles) {
    // The event is stored as series#1 while its files are stored under series, so the job has to
    // find the meeting through an instance of the series.
    calendar::Event instance{.uid = "series#1", .summary = "Планёрка", .start = 10, .end = 20};
    ASSERT_TRUE(calendar::upsert_event(store(), "a1", instance).ok());
    // The two bytes D0 BF encode to 0L8= in base64. The file of nobody has a row here but no event
    // to belong to.
    exec("INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES "
         "('a1', 'series', 'f1', 'план.txt', 'text/plain', X'D0BF', 1), ('a1', 'series', 'f0', 'пусто', 'text/plain', "
         "X'', 1), ('a1', 'nobody', 'f1', 'x', 'text/plain', X'00', 1)");
    auto file = run(store_jobs::event_file_read_job(runtime, handle(), "a1", "series", "f1"));
    ASSERT_TRUE(file.ok()) << file.error().text();
    EXPECT_EQ(*file, (store_jobs::EventFileText{"план.txt", "text/plain", "0L8="}));
    // A file of zero bytes is a success with empty text, distinct from a file that is not found.
    EXPECT_EQ(run(store_jobs::event_file_read_job(runtime, handle(), "a1", "series", "f0"))->base64, "");
    // The file row exists, so this error comes from the missing meeting; in the next call the
    // meeting exists and only the file id is unknown.
    EXPECT_EQ(run(store_jobs::event_file_read_job(runtime, handle(), "a1", "nobody", "f1")).error().text(),
              "не найдено: встреча");
    EXPECT_EQ(run(store_jobs::event_file_read_job(runtime, handle(), "a1", "series", "f9")).error().text(),
              "не найдено: вложение встречи");
}

TEST_F(ModelFeatureJobs, VipStopAndModelFinds) {
    // The id is stored with its angle brackets, and the calls below find it both with and without
    // them.
    const auto letter = add({.message_id = std::optional<std::string>("<m1@corp.ru>")});
    add({.role = "trash", .message_id = std::optional<std::string>("<binned@corp.ru>")});
    EXPECT_TRUE(run(store_jobs::vip_stop_mid_job(runtime, handle(), "m1@corp.ru", 100)).value());
    // Stopping the same letter again is true once more, so the answer tells that the letter was
    // found, not that something changed.
    EXPECT_TRUE(run(store_jobs::vip_stop_mid_job(runtime, handle(), "<m1@corp.ru>", 200)).value());
    // A letter in the trash counts as not found, like an id that was never stored.
    EXPECT_FALSE(run(store_jobs::vip_stop_mid_job(runtime, handle(), "binned@corp.ru", 200)).value());
    EXPECT_FALSE(run(store_jobs::vip_stop_mid_job(runtime, handle(), "nobody@corp.ru", 200)).value());

    proposals::LetterFind find{letter, "meeting", "Созвон", "созвонимся", -1, true, "", false};
    ASSERT_TRUE(run(store_jobs::request_proposal_job(runtime, handle(), "a1", find, 5)).ok());
    // Taken after the last job because the locked connection is held to the end of the test, and
    // the jobs work on the same store.
    auto conn = store().lock();
    // For a letter with id 7 the row would read 7:m:request:-1 request 0: the find's kind meeting
    // is stored as request, and the fingerprint starts with the letter's id.
    EXPECT_EQ(conn->query_row("SELECT fingerprint || ' ' || kind || ' ' || has_time FROM proposals", {},
                              [](const store::Row& r) { return r.text(0); })
                  .value(),
              std::to_string(letter) + ":m:request:-1 request 0");
}

TEST_F(ModelFeatureJobs, AJobThatThrowsAnswersAnInputOutputError) {
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception must come back as a failed result and not leave block_on.
    auto failed = run(shell::with_store(runtime, shell::AppState(handle()), [](store::Store&) -> Result<int> {
        throw std::runtime_error("диск пропал");
    }));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), CoreError::Kind::Io);
    // Only the beginning and the thrown message are compared, leaving the text between them open.
    EXPECT_TRUE(failed.error().text().starts_with("ввод-вывод: task ")) << failed.error().text();
    EXPECT_NE(failed.error().text().find("диск пропал"), std::string::npos);
}

}  // namespace
}  // namespace vrk::test
