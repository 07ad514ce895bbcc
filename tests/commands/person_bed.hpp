// The mail tests' store with the command table in front of it, for the
// people commands: letters and statements to fill it, figures to read it
// back, persons with their addresses, answers as JSON text or "error: " and
// the error's text, and the events the commands emitted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/strict_parse.hpp"
#include "core/store/store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {

inline json::Value parse(const std::string& text) {
    auto value = json::parse_strict(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : json::Value();
}

class PersonBed : public ::testing::Test, public MailStore {
protected:
    PersonBed() { app.managed().manage(state); }

    std::int64_t number(const std::string& sql) {
        auto v = store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        return v.ok() ? *v : -1;
    }
    std::string text(const std::string& sql) {
        auto v = store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.text(0); });
        return v.ok() ? *v : "<none>";
    }
    // A stored person with its addresses; answers its id.
    std::int64_t person(const std::string& name, const std::vector<std::string>& emails, std::int64_t updated = 1) {
        exec("INSERT INTO persons (name, created_at, updated_at) VALUES ('" + name + "', 1, " +
             std::to_string(updated) + ")");
        const auto id = number("SELECT MAX(id) FROM persons");
        for (const auto& e : emails)
            exec("INSERT INTO person_emails (email, person_id) VALUES ('" + e + "', " + std::to_string(id) + ")");
        return id;
    }
    // The answer's JSON, or "error: " and the error's text.
    std::string answer(std::string name, json::Value args = json::Value::object()) {
        return answer_text(app.call_and_wait(std::move(name), std::move(args)));
    }
    std::size_t events_named(std::string_view name) { return app.shell().count(name); }

    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(handle());
    test::TestApp app{commands::application_commands()};
};

}  // namespace vrk::test
