// Letters from persons with a rule: the loop's announcements and reply
// reminders over a store the test fills and a clock it moves, and the notice's
// line of what the sender expects (kept, from the model played by the HTTPS
// fake, from the letter, or the plain one) as the desktop notice and the page
// receive it.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/startup/letter_notice.hpp"
#include "app/startup/letter_reminders.hpp"
#include "core/persons/person_rules.hpp"
#include "core/persons/vip_letters.hpp"
#include "core/persons/vip_nudge.hpp"
#include "tests/models/model_app_bed.hpp"

using namespace vrk;
using namespace std::chrono_literals;

namespace {

constexpr const char* kBox = "custom:me@mail.ru";
constexpr const char* kChat = "POST /v1/chat/completions";
// Serves both as the moment the loop is taken to have started and as the base for letter dates, so
// the offsets in the tests read as seconds before or after the start.
constexpr std::int64_t kStart = 1'900'000'000;
constexpr std::int64_t kHour = 3600;
// One sentence that asks for something. With no model configured it is expected whole as the line
// of what the sender expects.
constexpr const char* kRequest = "Пётр, пришлите, пожалуйста, подписанный договор до пятницы.";

using Notices = std::vector<std::pair<std::string, std::string>>;

TEST(LetterNoticeTexts, TitlesCountHoursAndLabelsCountDaysInWords) {
    // Hours are rounded down but do not fall below one: 60 seconds give 1 and 5 h 59 min give 5.
    // The title keeps counting hours past a day, while the label changes to days at 24 hours and
    // leaves out a zero remainder: 121 hours are 5 days and 1 hour, 48 hours are just 2 days.
    const struct {
        std::int64_t age;
        const char* title;
        const char* label;
    } cases[] = {
        {60, "Нет ответа 1 ч · Ольга", "Нет ответа 1 ч"},
        {5 * kHour + 59 * 60, "Нет ответа 5 ч · Ольга", "Нет ответа 5 ч"},
        {23 * kHour, "Нет ответа 23 ч · Ольга", "Нет ответа 23 ч"},
        {24 * kHour, "Нет ответа 24 ч · Ольга", "Нет ответа 1 день"},
        {26 * kHour, "Нет ответа 26 ч · Ольга", "Нет ответа 1 день 2 ч"},
        {48 * kHour, "Нет ответа 48 ч · Ольга", "Нет ответа 2 дня"},
        {(5 * 24 + 1) * kHour, "Нет ответа 121 ч · Ольга", "Нет ответа 5 дней 1 ч"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup::reminder_notice("Ольга", "Договор", c.age),
                  (startup::LetterNotice{c.title, "Договор", c.label}))
            << c.age;
    }
    EXPECT_EQ(startup::announcement_notice("Ольга", ""),
              (startup::LetterNotice{"Важное письмо · Ольга", "", "Важное письмо"}));

    // Russian picks the form by the last digit, except that 11 to 14 take "дней". The exception
    // looks at the last two digits, so 111 and 112 follow 11 and 12 while 101 follows 1.
    const std::pair<std::int64_t, const char*> words[] = {
        {1, "день"},  {21, "день"}, {101, "день"}, {2, "дня"},    {3, "дня"},
        {4, "дня"},   {22, "дня"},  {5, "дней"},   {11, "дней"},  {12, "дней"},
        {13, "дней"}, {14, "дней"}, {111, "дней"}, {112, "дней"},
    };
    for (const auto& [days, word] : words) EXPECT_EQ(startup::day_word(days), word) << days;
}

TEST(LetterNoticeTexts, TheModelsLineLosesItsWrappingAndPrefix) {
    // The first line that is not blank is used, and the rest is dropped. When quotes, the final
    // dot and the prefix leave nothing, the result is nullopt rather than an empty string, which
    // lets the caller go on to the next source.
    const struct {
        const char* answer;
        std::optional<std::string> ask;
    } cases[] = {
        {"«Согласовать договор».", "Согласовать договор"},
        {"\n  \n\"подтвердить сроки поставки до пятницы\"\nвторая строка",
         "подтвердить сроки поставки до пятницы"},
        // The quotes go before the prefix is looked for, so the inner guillemet stays.
        {"Ждут от вас: «согласовать смету».", "«согласовать смету"},
        {"Ждут от вас:   ответить на письмо", "ответить на письмо"},
        {"«».", std::nullopt},
        {"Ждут от вас:", std::nullopt},
        {"  \n ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startup::ask_from_answer(c.answer), c.ask) << c.answer;
    // The limit is checked with one-byte characters, so 160 here is both bytes and letters.
    EXPECT_EQ(startup::ask_from_answer(std::string(300, 'x'))->size(), 160u);
}

// Tests put persons and letters in the store, run a pass, the loop or a single delivery, and then
// read what the shell recorded. The recorded notices and events pile up during a test, so a later
// expectation repeats the earlier entries, and an unchanged list means that nothing new went out.
class LetterReminders : public test::ModelAppBed {
  protected:
    LetterReminders() : ModelAppBed(kBox, "Пётр") {}

    // A person with one address and a rule.
    void vip(const std::string& name, const std::string& email, bool notify_new,
             std::int64_t reply_hours) {
        std::int64_t id = 0;
        {
            // The inner block gives the connection back before save_person_rules is handed the
            // same store. The new row's id is read while the connection is still held, so no other
            // insert can come between.
            auto conn = state->store().lock();
            ASSERT_TRUE(
                conn->execute(
                        "INSERT INTO persons (name, created_at, updated_at) VALUES (?1, 0, 0)",
                        {name})
                    .ok());
            id = conn->last_insert_rowid();
            ASSERT_TRUE(
                conn->execute("INSERT INTO person_emails (email, person_id) VALUES (?1, ?2)",
                              {email, id})
                    .ok());
        }
        ASSERT_TRUE(persons::save_person_rules(state->store(), id,
                                               persons::PersonRule{notify_new, reply_hours, {"tg"}},
                                               kStart)
                        .ok());
    }

    // An inbox letter to the user; its Message-ID is "<m{id}@corp.ru>".
    void letter(std::int64_t id, const std::string& from_name, const std::string& from,
                std::int64_t date, const std::string& body, const std::string& thread = "") {
        // The id doubles as the uid and is built into the Message-ID, so each letter of a test
        // needs its own. An empty thread is stored as NULL, which keeps letters without a thread
        // from sharing the empty string as a common key.
        auto conn = state->store().lock();
        auto done = conn->execute(
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, "
            "from_addr, to_addrs, cc_addrs, "
            "subject, date, snippet, body_text, attachments, seen, thread_key) VALUES (?1, ?2, 1, "
            "?1, ?3, ?4, ?5, "
            "'me@mail.ru', '', 'Договор', ?6, '', ?7, '[]', 0, NULLIF(?8, ''))",
            {id, kBox, "<m" + std::to_string(id) + "@corp.ru>", from_name, from, date, body,
             thread});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

    // Returns only when the pass has finished, so the notices can be compared right after it. Time
    // moves only through the now argument.
    void pass(std::int64_t now, std::int64_t started = kStart) {
        app.runtime().block_on(startup::run_letter_pass(app.app(), *state, now, started));
    }

    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& notice : app.shell().notices()) out.push_back(notice.first);
        return out;
    }

    // Keeps only the page's letter events, so anything else the application emits does not disturb
    // the comparison.
    std::vector<std::string> letter_events() {
        std::vector<std::string> out;
        for (const auto& [name, payload] : app.shell().events())
            if (name == "vip-letter") out.push_back(payload);
        return out;
    }

    // The provider's address is the fake server's, so the application's model request arrives at
    // kChat and can be scripted and counted there.
    void use_model() {
        const json entry = {{"id", ""},
                            {"name", "Мой"},
                            {"config",
                             {{"kind", "open_ai_compatible"},
                              {"base_url", bed.fake.origin() + "/v1"},
                              {"api_key", "sk-test-key-1234"},
                              {"model", "gpt-fake"},
                              {"masked", false}}}};
        ASSERT_TRUE(app.call_and_wait("save_provider", {{"entry", entry}}).ok);
    }

    // A failed read is recorded as a test failure and then looks like a missing line, so the
    // caller's comparison still runs.
    std::optional<std::string> stored_ask(std::int64_t id) {
        auto ask = persons::vip_nudge_ask(state->store(), id);
        EXPECT_TRUE(ask.ok());
        return ask.ok() ? *ask : std::nullopt;
    }

    // Holds what a pass would have found about the letter, but not its body. Delivery has to look
    // the body up by id, which is why a test can deliver a notice for a letter that is not in the
    // store.
    persons::VipCandidate candidate(std::int64_t id) {
        return {kBox, "olga@corp.ru", "Ольга Петрова", "Договор", "Ольга Петрова", id, kStart, 1,
                true};
    }
    // Goes straight to delivery, so the test needs no person rule and no due time, only the
    // candidate.
    void deliver(std::int64_t id) {
        app.runtime().block_on(startup::deliver_letter_notice(
            app.app(), *state, candidate(id),
            startup::announcement_notice("Ольга Петрова", "Договор")));
    }
};

// The loop with its own clock: the first pass at once, then one a minute.
TEST_F(LetterReminders, ANewLetterIsAnnouncedOnceAndRemindedAtMostTwice) {
    vip("Ольга Петрова", "olga@corp.ru", true, 2);
    letter(10, "Ольга Петрова", "olga@corp.ru", kStart + 30, kRequest);

    // The letter is dated kStart + 30 and the reply time is two hours, so kStart + 2 h + 29 is one
    // second early and the next pass is exactly due. Three hours bring nothing, four bring the
    // second reminder, and the pass at thirty hours shows that there is no third.
    const std::vector<std::int64_t> passes = {kStart + 60,
                                              kStart + 120,
                                              kStart + 2 * kHour + 29,
                                              kStart + 2 * kHour + 30,
                                              kStart + 3 * kHour + 30,
                                              kStart + 4 * kHour + 30,
                                              kStart + 30 * kHour};
    // The clock reads passes[at] and the wait moves the index on. The wait after the last pass
    // returns false, which ends the loop before the clock could read beyond the vector.
    std::size_t at = 0;
    std::vector<std::chrono::seconds> ticks;
    app.runtime().block_on(startup::letter_reminder_loop(
        app.app(), [&] { return passes[at]; },
        [&](std::chrono::seconds tick) -> boost::asio::awaitable<bool> {
            ticks.push_back(tick);
            co_return ++at < passes.size();
        }));

    // No model is set up in this test, so the line comes from the letter's own words.
    const std::string body = std::string("Договор\nЖдут от вас: ") + kRequest;
    EXPECT_EQ(app.shell().notices(), (Notices{{"Важное письмо · Ольга Петрова", body},
                                              {"Нет ответа 2 ч · Ольга Петрова", body},
                                              {"Нет ответа 4 ч · Ольга Петрова", body}}));
    EXPECT_EQ(letter_events(),
              (std::vector<std::string>{
                  R"({"id":10,"title":"Важное письмо · Ольга Петрова","subject":"Договор"})",
                  R"({"id":10,"title":"Нет ответа 2 ч · Ольга Петрова","subject":"Договор"})",
                  R"({"id":10,"title":"Нет ответа 4 ч · Ольга Петрова","subject":"Договор"})"}));
    // The loop waits after every pass, the last one included, hence as many ticks as passes.
    EXPECT_EQ(ticks, std::vector<std::chrono::seconds>(passes.size(), 60s));
    // The mark keeps the time of the announcing pass, the time of the latest reminder and the
    // number of reminders. The times are those of the passes, not of the letter.
    EXPECT_EQ(persons::vip_nudge_state(state->store(), 10).value(),
              (persons::VipNudge{kStart + 60, kStart + 4 * kHour + 30, 2}));
}

// Each sender has a rule of his own and one letter; who hears what over two passes.
TEST_F(LetterReminders, OnlyUnansweredFreshRequestsAreAnnouncedAndOnlyUnstoppedOnesReminded) {
    // Ids run from 100 in this order, so Егор's letter is 105 and Жанна's is 106, the two that are
    // stopped by Message-ID below.
    const struct {
        const char* name;
        bool notify_new;
        std::int64_t reply_hours;
        std::int64_t date;
        const char* body;
        bool answered;
    } senders[] = {
        {"Анна", true, 2, kStart + 10, kRequest, true},  // the user has answered in the thread
        {"Борис", true, 2, kStart + 11, "Спасибо, договор получили.", false},  // asks nothing
        {"Вера", true, 2, kStart - 11 * 60, kRequest, false},  // came 11 minutes before the start
        {"Глеб", false, 2, kStart + 20, kRequest, false},      // no announcements wanted
        {"Дарья", true, 0, kStart + 30, kRequest, false},      // no reply time
        {"Егор", true, 2, kStart + 40, kRequest, false},       // stopped before the loop saw it
        {"Жанна", true, 2, kStart + 50, kRequest, false},      // stopped after its announcement
    };
    std::int64_t id = 100;
    // Each sender gets a separate address and thread, so an answer or a stop for one cannot
    // silence another.
    for (const auto& s : senders) {
        const std::string email = std::to_string(id) + "@corp.ru";
        vip(s.name, email, s.notify_new, s.reply_hours);
        letter(id, s.name, email, s.date, s.body, "t" + std::to_string(id));
        // The answer is a letter from the user's own address in the same thread, dated five
        // seconds after the request.
        if (s.answered) {
            auto conn = state->store().lock();
            ASSERT_TRUE(
                conn->execute("INSERT INTO messages (id, account_id, mailbox_id, uid, from_addr, "
                              "to_addrs, subject, "
                              "date, body_text, attachments, seen, thread_key) VALUES (?2, ?1, 1, "
                              "?2, 'me@mail.ru', "
                              "?3, 'Re: Договор', ?4, 'Пришлю.', '[]', 1, ?5)",
                              {kBox, id + 1000, email, s.date + 5, "t" + std::to_string(id)})
                    .ok());
        }
        ++id;
    }
    // The Message-ID is given without angle brackets here and with them further down. Both forms
    // must find the letter, which is stored with brackets.
    EXPECT_EQ(app.call_and_wait("vip_stop_mid", {{"mid", "m105@corp.ru"}}).json, "true");

    // Announcements come newest first: Жанна wrote at +50 and Дарья at +30. Вера's letter is too
    // old to be announced, yet that does not take away its reminder later.
    pass(kStart + 60);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Важное письмо · Жанна", "Важное письмо · Дарья"}));

    EXPECT_EQ(app.call_and_wait("vip_stop_mid", {{"mid", "<m106@corp.ru>"}}).json, "true");
    // Глеб's letter is now 2 h 40 s old and Вера's 2 h 12 min, so both round down to two hours. A
    // sender without announcements still gets reminders; a reply time of zero means none at all.
    pass(kStart + 2 * kHour + 60);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Важное письмо · Жанна", "Важное письмо · Дарья",
                                        "Нет ответа 2 ч · Глеб", "Нет ответа 2 ч · Вера"}));
}

// Nothing goes out that could not be marked, so a store refusing writes does
// not repeat a notice every minute; once it writes again, the notice comes once.
TEST_F(LetterReminders, ANoticeWhoseMarkCannotBeWrittenIsHeldBack) {
    vip("Ольга Петрова", "olga@corp.ru", true, 2);
    letter(20, "Ольга Петрова", "olga@corp.ru", kStart + 30, kRequest, "t20");
    letter(21, "Ольга Петрова", "olga@corp.ru", kStart - 3 * kHour, kRequest, "t21");
    // Letter 21 already has a mark and letter 20 has none, so one pass has to write both over an
    // existing row and as a new one. This must come before the triggers, which would refuse it.
    ASSERT_TRUE(persons::vip_nudge_mark(state->store(), 21, true, kStart - 2 * kHour).ok());
    // The triggers make writes to the marks fail while reads go on working, so the pass still
    // finds both letters due.
    exec(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON vip_nudges BEGIN SELECT RAISE(ABORT, 'диск "
        "полон'); END;"
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON vip_nudges BEGIN SELECT RAISE(ABORT, 'диск "
        "полон'); END;");
    pass(kStart + 60);
    pass(kStart + 120);
    EXPECT_EQ(titles(), std::vector<std::string>{});

    exec("DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;");
    // The first pass after the store recovers sends both notices, and the second adds nothing
    // because the marks are now written. Letter 21 is 3 h 3 min old by then, hence three hours in
    // its title.
    pass(kStart + 180);
    pass(kStart + 240);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Важное письмо · Ольга Петрова",
                                                  "Нет ответа 3 ч · Ольга Петрова"}));
}

// Six letters due at once: the four newest now, the other two a minute later.
TEST_F(LetterReminders, APassRemindsOfAtMostFourLetters) {
    vip("Ольга Петрова", "olga@corp.ru", true, 2);
    // A higher id means a later date: letter 1 is 2 h 59 min old at kStart and letter 6 is 2 h 54
    // min, so all six are past the two-hour reply time.
    for (std::int64_t id = 1; id <= 6; ++id) {
        letter(id, "Ольга Петрова", "olga@corp.ru", kStart - 3 * kHour + id * 60, kRequest,
               "t" + std::to_string(id));
        ASSERT_TRUE(persons::vip_nudge_mark(state->store(), id, true, kStart - kHour).ok());
    }
    auto ids = [&] {
        std::vector<std::int64_t> out;
        for (const auto& payload : letter_events())
            out.push_back(json::parse(payload)["id"].get<std::int64_t>());
        return out;
    };
    // The two letters left over stay due and are taken by the next pass. The third pass shows that
    // none of the six is repeated.
    pass(kStart);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 5, 4, 3}));
    pass(kStart + 60);
    pass(kStart + 120);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1}));
}

// Where the line of what the sender expects comes from, in the order tried.
TEST_F(LetterReminders, TheAskIsTheStoredOneElseTheModelsElseTheLettersElseThePlainOne) {
    use_model();
    const std::string request = "Пришлите, пожалуйста, акт сверки.";
    // A blank stored line counts as none. When the model fails or gives only quotes, the sentence
    // that asks is picked from the letter, so "Добрый день." is left out. A blank or missing body
    // gives the model nothing to read, so the plain line is used without a request.
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> body;       // none: the letter is gone
        std::optional<test::FakeReply> reply;  // none: the model must not be asked
        std::string ask;
    } cases[] = {
        {"stored", "согласовать смету", request, std::nullopt, "согласовать смету"},
        {"blank stored", "  ", request, test::openai_answer("«Подписать договор до пятницы»."),
         "Подписать договор до пятницы"},
        {"model", std::nullopt, request, test::openai_answer("\nЖдут от вас: «согласовать акт»."),
         "«согласовать акт"},
        {"model fails", std::nullopt, "Добрый день. " + request,
         test::openai_error(400, "bad request"), request},
        {"model says nothing", std::nullopt, request, test::openai_answer("«»."), request},
        {"nothing asked", std::nullopt, "Спасибо за встречу, всё было отлично.",
         test::openai_error(400, "bad request"), "ответить на письмо"},
        {"empty body", std::nullopt, " \n ", std::nullopt, "ответить на письмо"},
        {"letter gone", std::nullopt, std::nullopt, std::nullopt, "ответить на письмо"},
    };
    std::int64_t id = 200;
    for (const auto& c : cases) {
        if (c.body) letter(id, "Ольга Петрова", "olga@corp.ru", kStart, *c.body);
        if (c.stored) ASSERT_TRUE(persons::save_vip_nudge(state->store(), id, *c.stored).ok());
        if (c.reply) bed.fake.script(kChat, {*c.reply});
        // The fake keeps the requests of earlier cases, so only growth from this count shows
        // whether this case asked the model.
        const std::size_t asked = bed.fake.requests_to(kChat).size();

        deliver(id);

        EXPECT_EQ(bed.fake.requests_to(kChat).size() > asked, c.reply.has_value()) << c.name;
        EXPECT_EQ(app.shell().notices().back(),
                  std::make_pair(std::string("Важное письмо · Ольга Петрова"),
                                 "Договор\nЖдут от вас: " + c.ask))
            << c.name;
        // Whatever line was shown is saved, even the plain one, and a blank stored line is
        // replaced. A later notice about the same letter can then reuse it without asking the
        // model again.
        EXPECT_EQ(stored_ask(id), c.stored && c.stored != "  " ? *c.stored : c.ask) << c.name;
        EXPECT_EQ(letter_events().back(),
                  R"({"id":)" + std::to_string(id) +
                      R"(,"title":"Важное письмо · Ольга Петрова","subject":"Договор"})")
            << c.name;
        ++id;
    }

    // The first request belongs to the "blank stored" case, since the "stored" case before it
    // sends none. Its body is the bare request, without the greeting used further down.
    const auto sent = json::parse(bed.fake.requests_to(kChat).front().body);
    EXPECT_EQ(sent["max_tokens"], 80);
    EXPECT_TRUE(sent["messages"][0]["content"].get<std::string>().starts_with(
        "По письму определи, что отправитель"));
    EXPECT_EQ(sent["messages"][1]["content"],
              "От: Ольга Петрова <olga@corp.ru>\nТема: Договор\n\n" + request);
}

TEST_F(LetterReminders, AModelSilentForTwentyFiveSecondsGivesWayToTheLettersWords) {
    use_model();
    letter(300, "Ольга Петрова", "olga@corp.ru", kStart, kRequest);
    // The reply sends a status but no content and does not finish, so only the time limit can end
    // the wait.
    bed.fake.script(kChat,
                    {test::FakeReply{.status = 200, .headers = {}, .pieces = {}, .stall = true}});

    const std::size_t before = bed.fake.requests().size();
    std::promise<void> done;
    // Delivery runs on the runtime while this thread stays free to move the clock; block_on would
    // wait here for a limit that nobody advances. The coroutine refers to local variables, so the
    // test must not return before done is set.
    boost::asio::co_spawn(
        app.runtime().executor(),
        [&]() -> boost::asio::awaitable<void> {
            co_await startup::deliver_letter_notice(
                app.app(), *state, candidate(300),
                startup::reminder_notice("Ольга Петрова", "Договор", 3 * kHour));
            done.set_value();
        },
        boost::asio::detached);
    // The clock may move only once the request has gone out. Advanced earlier, it could pass
    // before the limit's timer was set, and the wait below would not end.
    bed.fake.wait_for_requests(before + 1);
    bed.clock->advance(startup::kAskModelLimit);
    done.get_future().wait();

    // Running out of time costs only the model's wording: the reminder still goes out, once, with
    // the letter's sentence in its place.
    EXPECT_EQ(app.shell().notices(), (Notices{{"Нет ответа 3 ч · Ольга Петрова",
                                               std::string("Договор\nЖдут от вас: ") + kRequest}}));
}

}  // namespace
