// The application around a store with one custom mailbox, a model provider
// played by the scripted HTTPS fake, and the letters of a thread: what the
// tests of the letter analysis and of the background run share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/models/model_app_bed.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::test {

// Puts a two-letter thread into a store, so that a test can run the analysis commands with a
// scripted model. The constructor names the user, adds one contact and stores letters 5 and 6, the
// second an hour later, both in thread t1. A test then calls use_model, scripts an answer for
// kChat, runs the command and reads the outcome back from the store and the shell's events.
inline constexpr const char* kChat = "POST /v1/chat/completions";
inline constexpr const char* kBox = "custom:me@mail.ru";
inline constexpr std::int64_t kSent = 1'900'000'000;  // Sunday 17.03.2030, 20:46 in Moscow

struct AnalysisBed : ModelAppBed {
    AnalysisBed() : ModelAppBed(kBox, "Пётр") {
        exec("UPDATE accounts SET sender_name = 'Пётр Иванов';"
             "INSERT INTO contacts (email, name) VALUES ('oleg@corp.ru', 'Олег Лебедев');");
        letter(5, "Предлагаю встречу 25 марта в 15:00 по смете.", kSent);
        letter(6, "Пётр, пришлите, пожалуйста, подписанный договор до 20 марта.", kSent + 3600);
    }

    // The id serves as row id and uid alike and goes into the Message-ID, so a new letter needs a
    // fresh one. A failed insert ends this helper, not the constructor or test that called it.
    void letter(int id, const std::string& body, std::int64_t date, const std::string& thread = "t1") {
        auto conn = state->store().lock();
        auto done = conn->execute(
            "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, cc_addrs, "
            "subject, date, snippet, body_text, attachments, seen, thread_key) VALUES (?1, ?2, 1, ?1, ?3, 'Анна Смирнова', "
            "'anna@corp.ru', 'me@mail.ru', '', 'Re: Смета', ?4, '', ?5, '[]', 0, ?6)",
            {id, kBox, "<m" + std::to_string(id) + "@corp.ru>", date, body, thread});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
    // The base address ends in /v1, so that the completion request arrives at the path kChat
    // names.
    void use_model() {
        const json entry = {{"id", ""},
                            {"name", "Мой"},
                            {"config", {{"kind", "open_ai_compatible"}, {"base_url", bed.fake.origin() + "/v1"},
                                        {"api_key", "sk-test-key-1234"}, {"model", "gpt-fake"}, {"masked", false}}}};
        ASSERT_TRUE(app.call_and_wait("save_provider", {{"entry", entry}}).ok);
    }
    std::int64_t count(const std::string& sql) { return scalar(state->store(), sql); }
    std::vector<std::string> proposals() {
        auto conn = state->store().lock();
        auto rows = conn->query_rows(
            "SELECT message_id || '|' || kind || '|' || title || '|' || who || '|' || dated FROM proposals ORDER BY id",
            {}, [](const store::Row& r) { return r.text(0); });
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : std::vector<std::string>{};
    }
    std::size_t announced() {
        std::size_t n = 0;
        // The shell keeps events of other names here too, such as model-alert, so the name decides
        // what counts.
        for (const auto& [event, payload] : app.shell().events()) n += event == "proposals-updated";
        return n;
    }

};

}  // namespace vrk::test
