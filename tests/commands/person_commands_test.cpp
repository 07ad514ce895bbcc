// The people-list and VIP commands through the command table on a small store:
// rules read, written, clamped and removed with their event, the VIP address
// list, the dossier lists and counters, the name look-up and the address for a
// typed name, and the arguments each command refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/strict_parse.hpp"
#include "core/store/store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

json::Value parse(const std::string& text) {
    auto value = json::parse_strict(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : json::Value();
}

class PersonCommands : public ::testing::Test {
protected:
    PersonCommands() {
        auto opened = store::Store::open_file((temp.path() / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        app.managed().manage(state);
    }

    store::Store& store() { return state->store(); }
    void exec(const std::string& sql) {
        auto done = store().lock()->exec_batch(sql);
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
    std::int64_t number(const std::string& sql) {
        auto v = store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        return v.ok() ? *v : -1;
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
        auto a = app.call_and_wait(std::move(name), std::move(args));
        if (a.ok) return a.json;
        auto text = parse(a.json);
        return "error: " + (text.is_string() ? text.get<std::string>() : a.json);
    }
    std::size_t events_named(std::string_view name) {
        std::size_t n = 0;
        for (const auto& [event, payload] : app.shell().events())
            if (event == name) ++n;
        return n;
    }
    std::vector<std::string> vip_list() {
        std::vector<std::string> out;
        for (const auto& e : parse(answer("vip_emails"))) out.push_back(e.get<std::string>());
        std::ranges::sort(out);
        return out;
    }

    test::TempDir temp;
    std::shared_ptr<shell::AppState> state;
    test::TestApp app{commands::application_commands()};
};

json::Value rule(bool notify, json::Value hours, json::Value channels) {
    return {{"notifyNew", notify}, {"replyHours", std::move(hours)}, {"channels", std::move(channels)}};
}

TEST_F(PersonCommands, RulesAreStoredClampedReadBackAndRemoved) {
    const auto boss = person("Начальник", {"boss@corp.ru", "boss@home.ru", "b.oss@corp.ru"});
    exec("UPDATE person_emails SET email = 'Boss@Home.ru' WHERE email = 'boss@home.ru'");
    EXPECT_EQ(answer("person_rule_get", {{"id", boss}}), "null");
    EXPECT_EQ(vip_list(), std::vector<std::string>{});

    struct Case {
        json::Value hours;
        json::Value channels;
        const char* read_back;
    } cases[] = {
        {-5, {"tg"}, R"({"notifyNew":false,"replyHours":0,"channels":["tg"]})"},
        {500, {" tg", "", "chat "}, R"({"notifyNew":false,"replyHours":168,"channels":["tg","chat"]})"},
        {4, {"tg,chat"}, R"({"notifyNew":false,"replyHours":4,"channels":["tg","chat"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read_back);
        const auto events = events_named("vip-updated");
        EXPECT_EQ(answer("person_rule_set", {{"id", boss}, {"rule", rule(false, c.hours, c.channels)}}), "null");
        EXPECT_EQ(events_named("vip-updated"), events + 1);
        EXPECT_EQ(answer("person_rule_get", {{"id", boss}}), c.read_back);
    }
    // Blanks and empty parts are kept as written; only reading drops them.
    answer("person_rule_set", {{"id", boss}, {"rule", rule(false, 1, {" tg", "", "chat "})}});
    EXPECT_EQ(number("SELECT channels = ' tg,,chat ' FROM person_rules"), 1);

    // A rule that announces nothing still makes every address a VIP one.
    EXPECT_EQ(vip_list(), (std::vector<std::string>{"b.oss@corp.ru", "boss@corp.ru", "boss@home.ru"}));

    for (const json::Value& removal : {json::Value::object(), json::Value{{"rule", nullptr}}}) {
        json::Value args = removal;
        args["id"] = boss;
        const auto events = events_named("vip-updated");
        EXPECT_EQ(answer("person_rule_set", args), "null");
        EXPECT_EQ(events_named("vip-updated"), events + 1);
        EXPECT_EQ(answer("person_rule_get", {{"id", boss}}), "null");
        EXPECT_EQ(vip_list(), std::vector<std::string>{});
    }

    // Nobody has the id: the foreign key refuses, nothing is told.
    const auto events = events_named("vip-updated");
    EXPECT_EQ(answer("person_rule_set", {{"id", 9999}, {"rule", rule(true, 2, {"tg"})}}),
              "error: хранилище: FOREIGN KEY constraint failed");
    EXPECT_EQ(events_named("vip-updated"), events);
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_rules"), 0);
}

// A rule whose "notifyNew" is not a boolean.
json::Value rule_of(json::Value notify) {
    return {{"notifyNew", std::move(notify)}, {"replyHours", 2}, {"channels", {"tg"}}};
}

TEST_F(PersonCommands, ArgumentsTheCommandsRefuse) {
    const auto id = person("Кто-то", {"a@b.ru"});
    struct Case {
        const char* command;
        json::Value args;
        const char* key;
    } cases[] = {
        {"person_rule_get", json::Value::object(), "id"},
        {"person_rule_get", {{"id", "1"}}, "id"},
        {"person_rule_set", {{"rule", rule(true, 2, {"tg"})}}, "id"},
        {"person_rule_set", {{"id", id}, {"rule", {{"notifyNew", true}, {"replyHours", 2}}}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule(true, 2.5, {"tg"})}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule(true, 1e20, {"tg"})}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule_of(1)}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule(true, 2, {"tg", 5})}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", "vip"}}, "rule"},
        {"email_for_name", json::Value::object(), "name"},
        {"email_for_name", {{"name", 5}}, "name"},
        {"dossier_counts", {{"accounts", "a"}}, "accounts"},
        {"persons_suggested", {{"accounts", {1}}}, "accounts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto refused = answer(c.command, c.args);
        EXPECT_TRUE(refused.starts_with("error: invalid args `" + std::string(c.key) + "` for command `" +
                                        c.command + "`"))
            << refused;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_rules"), 0);
    EXPECT_EQ(events_named("vip-updated"), 0u);
}

}  // namespace
