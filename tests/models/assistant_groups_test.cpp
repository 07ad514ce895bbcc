// The assistant over mailboxes that different models serve: which mailboxes
// share a run, which model each run gets, what each run is told to work on,
// and how the runs' answers are joined. The assistant is a recording stand-in
// that answers with the label of the model it was given.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "app/models/assistant_groups.hpp"
#include "app/models/mailbox_model.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/models/model_bed.hpp"

namespace vrk::test {
namespace {

constexpr const char* kOwn = "Anthropic · own";
constexpr const char* kPersonal = ModelBed::kPersonal;  // created first
constexpr const char* kWork = ModelBed::kWork;          // created second
constexpr const char* kThird = "custom:me@third.ru";    // created third
constexpr const char* kEarly = "custom:me@early.ru";    // created before all others
constexpr const char* kDemo = "demo:demo@vorna.ru";
constexpr const char* kBroken = "сломался";  // an assistant run with a model of this label fails

// One assistant run as the stand-in saw it: "<model label> ← <mailboxes>".
std::string call_line(const std::string& label, const std::optional<std::vector<std::string>>& accounts) {
    std::string line = label + " ←";
    // No selection prints "все", while an empty list prints nothing after the arrow, so the two
    // can be told apart in the expected calls.
    if (!accounts) return line + " все";
    for (const auto& id : *accounts) line += " " + id;
    return line;
}

struct GroupsBed : ModelBed {
    GroupsBed() { managed.manage(state); }

    void add_mailbox(const char* id, mail::MailProvider provider, std::int64_t created) {
        EXPECT_TRUE(mail::insert_account(state->store(), id, provider, "x@x.ru", "", created).ok());
    }

    Result<agent::AgentAnswer> ask(std::optional<std::vector<std::string>> accounts) {
        models::AssistantRequest request{"r-7", "что важно сегодня?", models::AssistantHistory{{"вопрос", "ответ"}},
                                         std::move(accounts)};
        // This lambda is a coroutine and reaches `this` through its closure object, so it is a
        // named local that lives until run() has returned the result.
        auto assistant = [this](shell::AppHandle, shell::AppState&, std::string request_id, std::string prompt,
                                std::optional<models::AssistantHistory> history,
                                std::optional<std::vector<std::string>> boxes,
                                gateway::LlmGatewayHandle model) -> boost::asio::awaitable<Result<agent::AgentAnswer>> {
            const std::string label = model->label();
            EXPECT_EQ(request_id, "r-7");
            EXPECT_EQ(prompt, "что важно сегодня?");
            EXPECT_EQ(history, (models::AssistantHistory{{"вопрос", "ответ"}}));
            {
                // The lock covers only the recording and is released before the coroutine returns.
                std::lock_guard lock(calls_mu);
                // Recorded before the failure below, so a run that fails still shows among the
                // calls.
                calls.push_back(call_line(label, boxes));
            }
            if (label == kBroken) co_return CoreError::other("ассистент не ответил");
            agent::AgentAnswer answer;
            // Steps, cards, letters and the model field all carry the label, so each part of a
            // joined answer can be traced to its run.
            answer.answer = "ответ " + label;
            answer.steps = {agent::AgentStepRecord{"search_mail", "", label}};
            answer.cards = {agent::TaskCard{label, std::nullopt, "todo", ""}};
            mail::MessageSummary letter;
            letter.subject = label;
            answer.messages = {letter};
            answer.model = label;
            co_return answer;
        };
        return run(models::run_assistant_groups(app, *state, std::move(request), assistant));
    }

    shell::ManagedStates managed;
    FakeShell window;
    // Initialised from `managed` and `window`, which therefore have to be declared above it.
    shell::AppHandle app{runtime, managed, window};
    std::mutex calls_mu;
    std::vector<std::string> calls;
};

TEST(AssistantGroups, GroupsModelsSelectionsAndJoinedAnswers) {
    const std::string W = models::kWorkMailboxNeedsOrgModels;
    using Ids = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::function<void(GroupsBed&)> setup;
        // Without a value there is no selection; an empty list is a different input, and the
        // expected calls keep the two apart.
        Ids selection;
        std::string expected;               // the answer, or "error: " and the error text
        std::string model;                  // the answer's model field
        std::vector<std::string> calls;     // the assistant runs, in order
    };
    // Own models serve; `org_only` may use none but its organisation's, which
    // are not there; a third mailbox has its organisation's entry.
    auto org_only_beside_third = [](const char* org_only) {
        // Mailboxes served by own models share one group, and a member that may not use them fails
        // the whole group with W, so kPersonal and kWork are not asked at all. The third mailbox
        // still answers, which turns W into a paragraph. The group is titled by its first mailbox
        // in store order: "Личные ящики" when that is the free one, the organisation when it is
        // the restricted one.
        return [org_only](GroupsBed& b) {
            b.configure_own_provider();
            b.session(org_only, "space", false);
            b.add_mailbox(kThird, mail::MailProvider::Custom, 3);
            b.session(kThird, "space", true, "", false, "Третья");
            b.put_org(kThird, "Третья");
        };
    };
    // Two mailboxes are expected from the bed in each case, kPersonal before kWork. The setup then
    // adds providers, sessions and organisation entries that decide the grouping.
    const std::vector<Case> cases = {
        {"one group: the answer unchanged, the selection as sent",
         [](GroupsBed& b) {
             // Both mailboxes end up on the own model, so there is one run and no headings. The
             // unknown id stays in the selection, because a single group does not rewrite it.
             b.configure_own_provider();
             b.session(kWork, "space");  // own models allowed, no entry
         },
         Ids{{kWork, "custom:nobody@x.ru", kPersonal}}, "ответ Anthropic · own", kOwn,
         {call_line(kOwn, Ids{{kWork, "custom:nobody@x.ru", kPersonal}})}},
        {"an empty selection is every mailbox, passed on as sent",
         [](GroupsBed& b) { b.configure_own_provider(); }, Ids{std::vector<std::string>{}}, "ответ Anthropic · own",
         kOwn, {call_line(kOwn, Ids{std::vector<std::string>{}})}},
        {"work entry and personal own: two paragraphs in store order",
         [](GroupsBed& b) {
             // The selection names kWork first, yet the personal paragraph leads: groups follow
             // the order of the store, not of the request. Each run is told only its own group's
             // mailboxes, and the model field joins the two labels.
             b.configure_own_provider();
             b.session(kWork, "space");
             b.put_org(kWork, "Корпорация");
         },
         Ids{{kWork, kPersonal}},
         "**Личные ящики**\n\nответ Anthropic · own\n\n**Работа · Корпорация**\n\nответ org:Корпорация",
         std::string(kOwn) + " · org:Корпорация",
         {call_line(kOwn, Ids{{kPersonal}}), call_line("org:Корпорация", Ids{{kWork}})}},
        {"org-only without entry after a personal own: W, no model asked",
         [](GroupsBed& b) {
             // Both mailboxes fall into the one own-model group, which kWork may not use. With no
             // other group to answer, W is the error of the whole request.
             b.configure_own_provider();
             b.session(kWork, "space", false);
         },
         std::nullopt, "error: " + W, "", {}},
        {"org-only without entry before a personal own: W, no model asked",
         [](GroupsBed& b) {
             b.configure_own_provider();
             // Here own models are not switched off by the flag, but "strict" leads to the same
             // refusal.
             b.session(kPersonal, "space", true, "strict");
         },
         std::nullopt, "error: " + W, "", {}},
        {"org-only second, a third mailbox with its entry: W as a paragraph", org_only_beside_third(kWork),
         std::nullopt, "**Личные ящики**\n\nНе получилось: " + W + "\n\n**Работа · Третья**\n\nответ org:Третья",
         "org:Третья", {call_line("org:Третья", Ids{{kThird}})}},
        {"org-only first, a third mailbox with its entry: the group is titled by the organisation",
         org_only_beside_third(kPersonal),
         std::nullopt, "**Работа · Корпорация**\n\nНе получилось: " + W + "\n\n**Работа · Третья**\n\nответ org:Третья",
         "org:Третья", {call_line("org:Третья", Ids{{kThird}})}},
        {"two groups on models of the same label: the label once",
         [](GroupsBed& b) {
             // Groups are formed by entry and not by label: the same label still makes two runs
             // with two headings, and is named once in the model field.
             b.put_org(kPersonal, "Альфа", "общая");
             b.put_org(kWork, "Бета", "общая");
         },
         std::nullopt, "**Личное · Альфа**\n\nответ общая\n\n**Личное · Бета**\n\nответ общая", "общая",
         {call_line("общая", Ids{{kPersonal}}), call_line("общая", Ids{{kWork}})}},
        {"employer models: their own group under the lending space",
         [](GroupsBed& b) {
             // The lent models also serve the personal mailboxes, but in a group apart from kWork,
             // so the same model runs twice. kEarly, created at 0, comes before kPersonal in that
             // group.
             b.session(kWork, "space", true, "", true);
             b.put_org(kWork, "Лендер");
             b.add_mailbox(kEarly, mail::MailProvider::Custom, 0);
         },
         std::nullopt,
         "**Личное · на моделях Лендер**\n\nответ org:Лендер\n\n**Работа · Корпорация**\n\nответ org:Лендер",
         "org:Лендер", {call_line("org:Лендер", Ids{{kEarly, kPersonal}}), call_line("org:Лендер", Ids{{kWork}})}},
        {"every group failing: the first group's error",
         [](GroupsBed& b) {
             // Both runs are made, as one group's failure does not stop the next. With no answer
             // to show, the error comes back bare, without headings or "Не получилось".
             b.put_org(kPersonal, "Альфа", kBroken);
             b.session(kWork, "space", false);
             // kWork may not use own models, but its organisation's entry is there, so it gets a
             // run and not W.
             b.put_org(kWork, "Бета", kBroken);
         },
         std::nullopt, "error: ассистент не ответил", "",
         {call_line(kBroken, Ids{{kPersonal}}), call_line(kBroken, Ids{{kWork}})}},
        {"no mailbox matches: the default model, the selection as received",
         [](GroupsBed& b) { b.configure_own_provider(); }, Ids{{"custom:nobody@x.ru"}}, "ответ Anthropic · own", kOwn,
         {call_line(kOwn, Ids{{"custom:nobody@x.ru"}})}},
        {"only a demonstration mailbox: the default model, the selection as received",
         [](GroupsBed& b) {
             // The demonstration mailbox forms no group of its own. The default model, here the
             // organisation's, is asked and still gets the demonstration id.
             b.add_mailbox(kDemo, mail::MailProvider::Demo, 0);
             b.session(kWork, "space");
             b.put_org(kWork, "Корпорация");
         },
         Ids{{kDemo}}, "ответ org:Корпорация", "org:Корпорация", {call_line("org:Корпорация", Ids{{kDemo}})}},
        {"no model at all without a mailbox: its error, no run",
         [](GroupsBed&) {}, Ids{{"custom:nobody@x.ru"}}, "error: модель не подключена — Настройки → Модели", "", {}},
        {"L: a personal mailbox with an entry joins the own models' group",
         [](GroupsBed& b) {
             b.configure_own_provider();
             b.put_org(kPersonal, "Корпорация");
             b.session(kWork, "space");
             // With local models on, the entry of kPersonal no longer sets it apart. One group
             // remains, so the missing selection is passed on as it came.
             b.state->set_local_models(true);
         },
         std::nullopt, "ответ Anthropic · own", kOwn, {call_line(kOwn, std::nullopt)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bed for each case keeps sessions, entries and recorded calls from leaking into
        // the next.
        GroupsBed bed;
        c.setup(bed);
        auto got = bed.ask(c.selection);
        // Answer and error are folded into one string, so a single column of the table covers both
        // outcomes.
        EXPECT_EQ(got ? got->answer : "error: " + got.error().text(), c.expected);
        EXPECT_EQ(got ? got->model : "", c.model);
        EXPECT_EQ(bed.calls, c.calls);
        // An error carries no steps, cards or letters to compare.
        if (!got) continue;
        // Cards, steps and letters: those of the runs that answered, in group order.
        std::vector<std::string> from_steps, from_cards, from_letters;
        for (const auto& s : got->steps) from_steps.push_back(s.summary);
        for (const auto& card : got->cards) from_cards.push_back(std::get<agent::TaskCard>(card).title);
        for (const auto& letter : got->messages) from_letters.push_back(letter.subject);
        std::vector<std::string> answered;
        for (const auto& call : bed.calls)
            if (!call.starts_with(kBroken)) answered.push_back(call.substr(0, call.find(" ←")));
        EXPECT_EQ(from_steps, answered);
        EXPECT_EQ(from_cards, answered);
        EXPECT_EQ(from_letters, answered);
    }
}

TEST(AssistantGroups, AFailedMailboxListIsTheStoreErrorAndNoRun) {
    GroupsBed bed;
    // A working model is set up so that the error can only come from the store and not from a
    // missing model.
    bed.configure_own_provider();
    // Without its table the list of mailboxes cannot be read, and the request has to stop before
    // any grouping.
    ASSERT_TRUE(bed.state->store().lock()->exec_batch("DROP TABLE accounts").ok());
    auto got = bed.ask(std::nullopt);
    ASSERT_FALSE(got.ok());
    // Only the prefix is checked, since the rest is the database's own wording.
    EXPECT_TRUE(got.error().text().starts_with("хранилище: ")) << got.error().text();
    EXPECT_TRUE(bed.calls.empty());
}

}  // namespace
}  // namespace vrk::test
