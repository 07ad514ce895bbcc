// Task reminders: the letter to the person responsible as it is written, and
// the reminder loop's cycles against real peers (aiosmtpd takes the letter,
// Dovecot holds the source letter and the Sent copy). The loop's tick is the
// test's; nothing sleeps.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/letters/task_reminder_letter.hpp"
#include "app/startup/reminder_loop.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/proposals/task_rows.hpp"
#include "core/proposals/task_store.hpp"
#include "tests/letters/sending_fixture.hpp"

namespace vrk::test {
namespace {

// The loop under test is given no time, so this has to equal the fixture's clock: notified_at of
// the sent letter is compared with it exactly. Reminder times are offsets from it.
constexpr std::int64_t kNow = 1'780'000'000;  // the sending clock of the fixture

proposals::TaskDto task_for(std::string who, std::string email = "ivan@example.org") {
    proposals::TaskDto task;
    task.title = "Прислать смету";
    task.who = std::move(who);
    task.who_email = std::move(email);
    return task;
}

// A first-name greeting takes two or three words that look like a full name, after trimming: "
// Анна-Мария Сергеевна Котова " gives "Анна-Мария". Lower case, a single word, four words or an
// initial, as in "Петров А.", fall back to the neutral greeting, yet the name stays in the
// recipient.
TEST(TaskReminderLetter, GreetsByFirstNameOnlyAFullNameAndNamesTheRecipientWithItsAddress) {
    const struct {
        const char* who;
        const char* greeting;
        const char* recipient;
    } cases[] = {
        {"Иван Петров", "Иван, добрый день!", "Иван Петров <ivan@example.org>"},
        {" Анна-Мария Сергеевна Котова ", "Анна-Мария, добрый день!",
         "Анна-Мария Сергеевна Котова <ivan@example.org>"},
        {"иван петров", "Добрый день!", "иван петров <ivan@example.org>"},
        {"Иван", "Добрый день!", "Иван <ivan@example.org>"},
        {"Иван Иванович Петров Младший", "Добрый день!", "Иван Иванович Петров Младший <ivan@example.org>"},
        {"Петров А.", "Добрый день!", "Петров А. <ivan@example.org>"},
        {"Иван Петров <ivan@example.org>", "Добрый день!", "ivan@example.org"},
        {" \t ", "Добрый день!", "ivan@example.org"},
    };
    for (const auto& c : cases) {
        const auto composed = letters::compose_reminder_letter(task_for(c.who), {}, std::nullopt);
        EXPECT_EQ(composed.letter.body.substr(0, composed.letter.body.find('\n')), c.greeting) << c.who;
        // A name that is blank or already carries an address in angle brackets is dropped for the
        // bare address, so the address does not stand twice.
        EXPECT_EQ(composed.recipient, c.recipient) << c.who;
        EXPECT_EQ(composed.letter.to, c.recipient) << c.who;
    }
}

// Moscow is three hours ahead of UTC, so 21:30 on 1 June is 00:30 on 2 June there and the letter
// must say 02.06.2026. A date taken in UTC would be a day early.
TEST(TaskReminderLetter, TheBodyCarriesTheMoscowDueDateTheQuoteAndTheSignatureOnlyWhenGiven) {
    auto task = task_for("Иван Петров");
    task.due = 1'780'349'400;  // 01.06.2026 21:30 UTC, already the 2nd in Moscow
    task.quote = "пришлю до пятницы";
    persons::UserIdentity identity;
    identity.signature = "Анна Смирнова";
    EXPECT_EQ(letters::compose_reminder_letter(task, identity, std::nullopt).letter.body,
              "Иван, добрый день!\n\nНапоминаю о договорённости: Прислать смету — срок 02.06.2026.\n\n"
              "Из переписки: «пришлю до пятницы»\n\nПодскажите, пожалуйста, как продвигается?\n\n-- \n"
              "Анна Смирнова");
    // Without a due date, quote or signature, their separators go too: no dash before a date, no
    // empty quote paragraph, no "-- " line.
    const auto bare = letters::compose_reminder_letter(task_for("ivan"), {}, std::nullopt).letter;
    EXPECT_EQ(bare.body,
              "Добрый день!\n\nНапоминаю о договорённости: Прислать смету.\n\n"
              "Подскажите, пожалуйста, как продвигается?");
    EXPECT_EQ(bare.html, std::nullopt);
}

// The subject gets "Re: " unless it already starts so in some letter case: "Смета" becomes "Re:
// Смета", while "RE: Смета" stays. The source's own id goes last in the references, in angle
// brackets whether stored with them or bare. Without a Message-ID the older references are still
// carried over.
TEST(TaskReminderLetter, ALetterFromAThreadAnswersItsSourceAndOtherwiseNamesTheTask) {
    const auto source = [](std::string subject, std::optional<std::string> message_id) {
        mail::MessageDetail detail;
        detail.summary.subject = std::move(subject);
        detail.message_id = std::move(message_id);
        detail.references = {"first@example.org"};
        return detail;
    };
    const struct {
        const char* what;
        std::optional<mail::MessageDetail> source;
        std::string subject;
        std::optional<std::string> in_reply_to;
        std::vector<std::string> references;
    } cases[] = {
        {"no source letter", std::nullopt, "Напоминание: Прислать смету", std::nullopt, {}},
        {"an answer already", source("RE: Смета", "<src@example.org>"), "RE: Смета", "<src@example.org>",
         {"<first@example.org>", "<src@example.org>"}},
        // The store keeps the ids bare.
        {"a first letter", source("Смета", "src@example.org"), "Re: Смета", "<src@example.org>",
         {"<first@example.org>", "<src@example.org>"}},
        {"no subject and no Message-ID", source("", std::nullopt), "Re: ", std::nullopt,
         {"<first@example.org>"}},
    };
    for (const auto& c : cases) {
        const auto letter = letters::compose_reminder_letter(task_for("Иван Петров"), {}, c.source).letter;
        EXPECT_EQ(letter.subject, c.subject) << c.what;
        EXPECT_EQ(letter.in_reply_to, c.in_reply_to) << c.what;
        EXPECT_EQ(letter.references, c.references) << c.what;
        EXPECT_EQ(letter.cc, "") << c.what;
        EXPECT_TRUE(letter.attachments.empty()) << c.what;
    }
}

// Lines end in CRLF and an empty line parts headers from body, as on the wire. The Message-ID is
// how the tests find the letter after a sync and what In-Reply-To must name.
const std::string kSource =
    "From: Иван Петров <ivan@example.org>\r\nTo: letters@example.org\r\nSubject: Смета\r\n"
    "Date: Thu, 05 Mar 2026 10:00:00 +0000\r\nMessage-ID: <smeta@example.org>\r\n"
    "References: <start@example.org>\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n\r\nПришлю смету до пятницы.\r\n";

// Subject and plain body of a letter as sent, decoded, with the wire's CRLF as LF.
struct SentLetter {
    std::string subject;
    std::string in_reply_to;
    std::string body;
};

// The subject, header and body pointers belong to the parsed message, so their text is copied out
// before the message is released. If parsing fails, the fields stay empty and the caller's
// comparisons fail.
SentLetter read_sent(const std::string& data) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    SentLetter out;
    if (parsed) {
        if (const char* subject = g_mime_message_get_subject(parsed)) out.subject = subject;
        if (const char* reply = g_mime_object_get_header(GMIME_OBJECT(parsed), "In-Reply-To")) out.in_reply_to = reply;
        GMimeObject* body = g_mime_message_get_body(parsed);
        if (body && GMIME_IS_TEXT_PART(body)) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
            if (text) out.body = text;
            g_free(text);
            std::erase(out.body, '\r');
        }
        g_object_unref(parsed);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return out;
}

class TaskReminders : public SendingOnPeers {
  protected:
    // Filled by position, with two flags side by side, so swapping them would still compile: the
    // first asks for a notice to the user, the second for a letter to the person.
    struct NewTask {
        const char* title;
        std::int64_t remind_at;
        bool remind_me;
        bool remind_them;
        const char* who;
        const char* who_email;
        std::optional<std::int64_t> due;
    };

    // Saves a new to-do, as no id is passed. A function that returns a value cannot use ASSERT, so
    // a failed save is recorded with EXPECT and yields 0.
    std::int64_t add_task(const NewTask& t) {
        proposals::TaskFields fields;
        fields.kind = "todo";
        fields.title = t.title;
        fields.remind_at = t.remind_at;
        fields.remind_me = t.remind_me;
        fields.remind_them = t.remind_them;
        fields.who = t.who;
        fields.who_email = t.who_email;
        fields.due = t.due;
        auto id = proposals::save_task(state->store(), std::nullopt, fields, kNow - 3'600);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : 0;
    }

    std::optional<std::int64_t> notified_at(std::int64_t id) {
        auto conn = state->store().lock();
        auto row = conn->query_row("SELECT notified_at FROM tasks WHERE id = ?1", {id},
                                   [](const store::Row& r) { return r.opt_integer(0); });
        EXPECT_TRUE(row.ok());
        return row.ok() ? *row : std::nullopt;
    }
};

// Takes five tasks through two cycles: one for the user, one for the person and three that must
// stay silent. The Sent folder, the synced source letter and the SMTP server have to be in place
// before the loop runs, because the reminder answers the source and leaves a copy in Sent.
TEST_F(TaskReminders, ADueTaskRemindsTheUserOrWritesToThePersonOnceAndTheRestWait) {
    make_sent();
    append("INBOX", kSource);
    sync();
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through(smtp);
    ASSERT_EQ(answer("save_signature", json::Value::parse(R"({"signature": {"id": 0, "name": "Основная",
        "text": "Анна Смирнова", "html": "<p>Анна Смирнова</p>", "isDefault": true}})"))
                  .rfind("error", 0),
              std::string::npos);

    // A reminder time equal to the current time already counts as due. The task's own date is kNow
    // + 86'400 = 1'780'086'400, the number expected in the payload below.
    const std::int64_t call = add_task({"Позвонить в банк", kNow, true, false, "Ольга", "", kNow + 86'400});
    const std::int64_t letter =
        add_task({"Прислать смету", kNow - 60, false, true, " Иван Петров ", "ivan@example.org", std::nullopt});
    // The link supplies both the quote and the letter to answer; without it the subject would name
    // the task and In-Reply-To would be empty.
    ASSERT_TRUE(proposals::link_task_to_message(state->store(), letter, letter_id("smeta@example.org"),
                                                "Пришлю смету до пятницы.")
                    .ok());
    // Each is held back for its own reason: a reminder one second ahead, a task marked done below,
    // and a letter wanted with no address to send it to.
    const std::int64_t quiet[] = {
        add_task({"Подписать акт", kNow + 1, true, true, "Иван Петров", "ivan@example.org", std::nullopt}),
        add_task({"Закрыть счёт", kNow - 60, true, true, "Иван Петров", "ivan@example.org", std::nullopt}),
        add_task({"Без адреса", kNow - 60, false, true, "Иван Петров", "", std::nullopt}),
    };
    ASSERT_TRUE(proposals::set_task_status(state->store(), quiet[1], true, kNow - 120).ok());

    // Two cycles: the first at once, the second after one tick.
    std::vector<std::chrono::seconds> ticks;
    // The callback takes the place of the wait between cycles: true lets the loop go on, false
    // ends it. ticks.size() is 1 after the first call and 2 after the second, so the loop stops
    // before a third cycle.
    runtime.block_on(startup::meeting_reminder_loop(
        app, [&ticks](std::chrono::seconds tick) -> boost::asio::awaitable<bool> {
            ticks.push_back(tick);
            co_return ticks.size() < 2;
        }));
    shell.wait_for("reminder", 1);

    EXPECT_EQ(ticks, (std::vector<std::chrono::seconds>{startup::kReminderTick, startup::kReminderTick}));
    EXPECT_EQ(shell.notices(),
              (std::vector<std::pair<std::string, std::string>>{{"Напоминание о задаче", "Позвонить в банк"}}));
    // Compared as raw text, so key order and spacing count; the id is spliced in because the store
    // assigns it.
    EXPECT_EQ(shell.payloads("task-reminder"),
              std::vector<std::string>{R"({"due":1780086400,"id":)" + std::to_string(call) +
                                       R"(,"title":"Позвонить в банк","who":"Ольга"})"});

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["ivan@example.org"])"));
    const auto sent = read_sent(got[0]["data"].get<std::string>());
    EXPECT_EQ(sent.subject, "Re: Смета");
    EXPECT_EQ(sent.in_reply_to, "<smeta@example.org>");
    EXPECT_EQ(sent.body,
              "Иван, добрый день!\n\nНапоминаю о договорённости: Прислать смету.\n\n"
              "Из переписки: «Пришлю смету до пятницы.»\n\nПодскажите, пожалуйста, как продвигается?\n\n"
              "-- \nАнна Смирнова");
    EXPECT_EQ(on_server("Sent"), 1u);
    EXPECT_EQ(shell.payloads("reminder"),
              std::vector<std::string>{
                  R"({"body":"Прислать смету — Иван Петров <ivan@example.org>","title":"Напоминание отправлено"})"});
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
    // The letter's sending time is recorded, while the notice to the user leaves the column null.
    // That the notice is not repeated therefore shows in the list of notices, not here.
    EXPECT_EQ(notified_at(letter), kNow);
    EXPECT_EQ(notified_at(call), std::nullopt);

    // The task not yet due is handed out once its time comes, and only then.
    runtime.block_on(startup::run_reminder_cycle(app, *state, kNow + 1));
    EXPECT_EQ(shell.notices().size(), 2u);
    EXPECT_EQ(shell.notices().back().second, "Подписать акт");
}

// The task is moved to a demo mailbox, which refuses to send. The user gets the task's title with
// the error's text, and notified_at stays null.
TEST_F(TaskReminders, AReminderThatCannotGoOutTellsTheUserWhyAndRecordsNothing) {
    ASSERT_TRUE(mail::insert_account(state->store(), "demo:demo@example.org", mail::MailProvider::Demo,
                                     "demo@example.org", "Демо")
                    .ok());
    const std::int64_t id =
        add_task({"Прислать смету", kNow - 60, false, true, "Иван Петров", "ivan@example.org", std::nullopt});
    {
        // The block gives the store's connection back before the cycle runs, which needs the store
        // itself.
        auto conn = state->store().lock();
        ASSERT_TRUE(conn->execute("UPDATE tasks SET account_id = 'demo:demo@example.org' WHERE id = ?1", {id}).ok());
    }
    runtime.block_on(startup::run_reminder_cycle(app, *state, kNow));
    shell.wait_for("reminder", 1);
    EXPECT_EQ(shell.payloads("reminder"),
              std::vector<std::string>{R"({"body":"Прислать смету: IMAP: из демо-ящика письма не отправляются",)"
                                       R"("title":"Не удалось отправить напоминание"})"});
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 1u);
    EXPECT_EQ(notified_at(id), std::nullopt);
    EXPECT_TRUE(received_letters(inbox).empty());
}

}  // namespace
}  // namespace vrk::test
