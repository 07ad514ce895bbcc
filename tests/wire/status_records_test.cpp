// The organisation and model status answers: every key always written, the
// derived members agreeing with the lists, and one vocabulary of checks.
#include <gtest/gtest.h>

#include "app/records/models_status.hpp"
#include "app/records/org_status.hpp"
#include "core/json/writer.hpp"

namespace {

using namespace vrk::records;
using vrk::json::to_json_text;

// Members without a value are written as "", false or an empty list, so a reader finds each key
// and never a null here.
TEST(StatusRecords, UnconnectedMailboxWritesEmptyValues) {
    OrgStatus s;
    s.account_id = "acc-1";
    EXPECT_EQ(to_json_text(s), R"({"accountId":"acc-1","connected":false,"org":"","access":"","mode":"","ownModels":false,)"
                               R"("service":"","models":false,"admin":false,"onlyDomains":[]})");
}

TEST(StatusRecords, ModelsStatusWithoutOrganisationModels) {
    // The second argument comes out as `local`. The mailbox's own models are connected, yet
    // `needsOwn` is true: it says the mailbox relies on own models, not that they are lacking.
    auto s = ModelsStatus::assemble({}, true, {}, {BoxModel::own("a", "a@x.ru", OwnModels::Connected)});
    // With no organisations in the list, `org` has nothing to repeat and is null.
    EXPECT_EQ(to_json_text(s),
              R"({"org":null,"orgs":[],"local":true,"checks":[],"boxes":[{"accountId":"a","email":"a@x.ru",)"
              R"("source":"own","space":"","note":"свои модели устройства"}],"needsOwn":true})");
}

TEST(StatusRecords, FirstOrganisationEntryIsRepeatedWithSortedTasks) {
    // The tasks are given as `summary`, `ask` and, inside, `z`, `b`, so that the expected text
    // proves sorting at both levels. Each label pair is written as a two-element array.
    OrgModelEntry e{"a", "a@corp.ru", "Корпорация", vrk::json::Value::parse(R"({"summary":"m2","ask":{"z":1,"b":2}})"),
                    {{"m2", "Быстрая"}}};
    auto s = ModelsStatus::assemble({e, OrgModelEntry{"b", "b@corp.ru", "Другая"}}, false, {},
                                    {BoxModel::org("a", "a@corp.ru", "Корпорация")});
    const std::string entry = R"({"accountId":"a","email":"a@corp.ru","space":"Корпорация",)"
                              R"("tasks":{"ask":{"b":2,"z":1},"summary":"m2"},"labels":[["m2","Быстрая"]]})";
    const std::string text = to_json_text(s);
    // `org` must equal the first element of `orgs` to the byte. The closing comma shows that a
    // second entry follows; its content is not checked.
    EXPECT_TRUE(text.starts_with(R"({"org":)" + entry + R"(,"orgs":[)" + entry + ",")) << text;
    EXPECT_TRUE(text.ends_with(R"("needsOwn":false})")) << text;
}

// Two different shortages are kept apart: `without_models` needs own models, while
// `work_without_org` does not, although neither is given a space.
TEST(StatusRecords, WhichMailboxesNeedOwnModels) {
    const struct {
        BoxModel box;
        bool needs_own;
    } cases[] = {
        {BoxModel::own("a", "e", OwnModels::NotConnected), true},
        {BoxModel::without_models("a", "e"), true},
        {BoxModel::work_without_org("a", "e"), false},
        {BoxModel::org("a", "e", "S"), false},
        {BoxModel::personal("a", "e", "S"), false},
        {BoxModel::employer("a", "e", "S"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.box.depends_on_own_models(), c.needs_own) << c.box.note;
        // With a single mailbox in the list, the derived flag must equal that mailbox's own
        // answer, which ties the two methods together.
        EXPECT_EQ(ModelsStatus::assemble({}, false, {}, {c.box}).needs_own, c.needs_own) << c.box.note;
    }
}

// Every row passes the same mailbox and server, so the wording of the error alone decides the
// status. A text that matches no known case ends as `error`; changing the wording of a message
// where it is produced can therefore change the status shown.
TEST(StatusRecords, FailedChecksAreClassifiedByTheirText) {
    const struct {
        const char* error;
        const char* status;
    } cases[] = {
        {"доступ только сотрудникам пространства", "not_staff"},
        {"подключение к организации устарело", "revoked"},
        {"HTTP 404 Not Found", "old_server"},
        {"нет такого адреса", "old_server"},
        {"соединение сброшено", "error"},
    };
    for (const auto& c : cases) EXPECT_EQ(ModelCheck::failed("a", "e", "https://s", c.error).status, c.status) << c.error;
    // An error outside the known cases keeps its text in the note, after a general prefix.
    EXPECT_EQ(ModelCheck::failed("a", "e", "s", "таймаут").note, "сервер не ответил: таймаут");
    EXPECT_EQ(to_json_text(ModelCheck::answered("a", "e@x.ru", "https://s", "Отдел", true)),
              R"({"accountId":"a","email":"e@x.ru","server":"https://s","status":"ok","note":"пространство «Отдел»"})");
    // The last argument separates `ok` from `no_models`: the server replied in both cases, so
    // neither counts as a failed check.
    EXPECT_EQ(ModelCheck::answered("a", "e", "s", "Отдел", false).status, "no_models");
}

}  // namespace
