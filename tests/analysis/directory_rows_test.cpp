// Directory entries read from their rows, group names that stand for the whole
// organisation, and the position line of a person.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/position_plausibility.hpp"
#include "tests/analysis/analysis_store.hpp"

using namespace vrk;
using persons::DirectoryEntry;

namespace {

// Checks how a person's place in the organisation is read and put into words. The fixture writes
// raw directory rows, which list_directory and directory_entry turn into entries, dropping names
// that stand for the whole organisation and JSON of the wrong shape. The tests after it need no
// store: they follow the same cleaning through specific_group_name and directory_subtitle to
// position_line, which prefers the directory and falls back to a title and organisation that look
// plausible.
class DirectoryRows : public test::AnalysisStore {
protected:
    // groups and extra go into their columns as raw text, so a test can plant broken JSON. The
    // account a1 is the one registered by the base class in SetUp.
    void entry(const std::string& email, const std::string& name, const std::string& dept, const std::string& groups,
               const std::string& extra) {
        auto conn = store().lock();
        auto done = conn->execute(
            "INSERT INTO directory (email, account_id, kind, name, title, dept, phone, primary_email, updated_at, "
            "groups, extra) VALUES (?1, 'a1', 'person', ?2, 'Инженер', ?3, '+7 1', 'p@corp.ru', 0, ?4, ?5)",
            {email, name, dept, groups, extra});
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
};

TEST_F(DirectoryRows, RowsLoseWholeOrganisationNamesAndUnreadableJson) {
    entry("b@corp.ru", "Борис", " Организация ", R"(["Отдел продаж", " Все сотрудники ", "Склад "])",
          R"({"room":"12"})");
    // Two kinds of bad column: groups is no JSON at all, extra is valid JSON but not an object.
    // Both read as empty, and the row itself survives.
    entry("a@corp.ru", "Анна", "Отдел снабжения", "not json", R"(["not","an","object"])");

    auto all = persons::list_directory(store());
    ASSERT_TRUE(all.ok()) << all.error().text();
    ASSERT_EQ(all->size(), 2u);
    // Анна was inserted second and is read first, so the list does not follow the order of
    // insertion.
    const DirectoryEntry& anna = (*all)[0];
    EXPECT_EQ(anna.email, "a@corp.ru");
    EXPECT_EQ(anna.dept, "Отдел снабжения");
    EXPECT_TRUE(anna.groups.empty());
    EXPECT_EQ(anna.extra, json::Value::object());

    auto boris = persons::directory_entry(store(), "b@corp.ru");
    ASSERT_TRUE(boris.ok());
    // Two layers: the result says whether the read worked, the optional inside it whether the
    // address exists. An unknown address, as below, is a successful read with nothing in it.
    ASSERT_TRUE(*boris);
    EXPECT_EQ((*boris)->dept, "");
    // Blanks are ignored when comparing with the whole-organisation names, but a group that is
    // kept stays as stored, here with its closing blank.
    EXPECT_EQ((*boris)->groups, (std::vector<std::string>{"Отдел продаж", "Склад "}));
    EXPECT_EQ(json::to_json_text(**boris),
              R"({"email":"b@corp.ru","kind":"person","name":"Борис","title":"Инженер","dept":"","phone":"+7 1",)"
              R"("primary":"p@corp.ru","account":"a1","groups":["Отдел продаж","Склад "],"extra":{"room":"12"}})");

    auto nobody = persons::directory_entry(store(), "x@corp.ru");
    ASSERT_TRUE(nobody.ok());
    EXPECT_FALSE(*nobody);
}

TEST_F(DirectoryRows, AColumnThatIsNoTextFailsTheRead) {
    // SQLite keeps a blob as a blob even in a text column, so the name cannot be read as text. One
    // such row fails the whole list instead of being skipped.
    exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES ('c@corp.ru', 'a1', 'person', "
         "x'00', 0)");
    auto all = persons::list_directory(store());
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().kind(), CoreError::Kind::Storage);
}

TEST(SpecificGroupName, WholeOrganisationNamesBecomeEmpty) {
    for (const char* whole : {"Все сотрудники", "  Организация ", "All Employees", "ВСЕ"})
        EXPECT_EQ(persons::specific_group_name(whole), "") << whole;
    EXPECT_EQ(persons::specific_group_name("  Отдел продаж "), "Отдел продаж");
    // The name has to match as a whole; beginning with "Все" is not enough.
    EXPECT_EQ(persons::specific_group_name("Все отделы"), "Все отделы");
}

TEST(DirectorySubtitle, TitleAndSpecificDepartment) {
    struct Case {
        const char* title;
        const char* dept;
        const char* subtitle;
    } cases[] = {
        {" Юрист ", "все сотрудники", "Юрист"},
        {"", "Отдел продаж", "Отдел продаж"},
        {"Юрист", " Отдел продаж ", "Юрист, Отдел продаж"},
        {"  ", "Организация", ""},
    };
    for (const auto& c : cases) {
        DirectoryEntry entry;
        entry.title = c.title;
        entry.dept = c.dept;
        EXPECT_EQ(persons::directory_subtitle(entry), c.subtitle) << c.title << "|" << c.dept;
    }
}

// An entry counts only if it is a person and has something to say; otherwise title and
// organisation are judged separately and what passes is joined. The service falls through to
// "Директор, ООО Ромашка", an address as title leaves the organisation alone, and a personal name
// with a bare domain leaves nothing.
TEST(PositionLine, DirectoryFirstThenPlausibleTitleAndOrganisation) {
    DirectoryEntry engineer;
    engineer.kind = "person";
    engineer.title = " Главный инженер ";
    engineer.dept = "Отдел снабжения";
    // Copied before the kind is changed, so the two entries differ in nothing else.
    DirectoryEntry service = engineer;
    service.kind = "service";
    DirectoryEntry blank;
    blank.kind = "person";

    struct Case {
        // Null stands for a person with no directory entry.
        const DirectoryEntry* entry;
        const char* title;
        const char* org;
        const char* line;
    } cases[] = {
        {&engineer, "Директор", "ООО Ромашка", "Главный инженер, Отдел снабжения"},
        {&service, "Директор", "ООО Ромашка", "Директор, ООО Ромашка"},
        {&blank, " Директор ", "", "Директор"},
        {nullptr, "", "ООО Ромашка", "ООО Ромашка"},
        {nullptr, "boss@corp.ru", "ООО Ромашка", "ООО Ромашка"},
        {nullptr, "Анна Смирнова", "corp.ru", ""},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(persons::position_line(c.entry, c.title, c.org), c.line) << c.title;
}

// Text taken for a role must not look like a mail header, a phone number, a link or a personal
// name, nor be a single letter or 41 characters long.
TEST(PositionPlausibility, RolesAndOrganisations) {
    struct Role {
        std::string text;
        bool plausible;
    } roles[] = {
        {"Главный инженер", true}, {"  CEO ", true},       {"И", false},           {"Тема: отчёт", false},
        {"http", false},           {"Re отчёт", true},     {"Subject line", false}, {"12-34-56 доб", false},
        {"Анна Смирнова", false},  {std::string(41, 'a'), false},
    };
    for (const auto& r : roles) EXPECT_EQ(persons::is_plausible_role(r.text), r.plausible) << r.text;

    EXPECT_TRUE(persons::is_plausible_org("ООО Ромашка"));
    EXPECT_TRUE(persons::is_plausible_org("Рога и копыта, ООО."));
    EXPECT_FALSE(persons::is_plausible_org("corp.ru"));
    // A legal form does not rescue text that holds an address.
    EXPECT_FALSE(persons::is_plausible_org("x@corp.ru ООО"));
    EXPECT_FALSE(persons::is_plausible_org("О"));
    EXPECT_FALSE(persons::is_plausible_org(std::string(61, 'o')));
}

}  // namespace
