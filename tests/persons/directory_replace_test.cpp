// Keeping a mailbox's organisation directory: the rows a replacement writes
// (one per address, who wins a shared address), what it counts, and that a
// failure half way leaves every row as it was. Also the answer's reading.
#include <gtest/gtest.h>

#include <string>

#include "core/json/record_reader.hpp"
#include "core/persons/card_refresh.hpp"
#include "core/persons/directory_replace.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::test {
namespace {

// Checks replacing one account's rows in the directory table and the reading of the JSON answer
// that feeds it. An answer is parsed into persons::Directory, stored through replace_directory,
// and the whole table is then compared as text, so a row written, lost or altered for another
// account shows up too. Accounts a and b share the table, which makes ownership of a common
// address visible. The last test carries the new rows on into the person cards.
class DirectoryReplace : public PersonsStore {
protected:
    // The default time of 100 differs from the 50 given to the first import, so updated_at in a
    // row tells which replacement wrote it.
    Result<std::uint64_t> replace(const std::string& account, const std::string& answer, std::int64_t now = 100) {
        auto directory = json::read_json<persons::Directory>(std::string_view(answer));
        EXPECT_TRUE(directory.ok()) << directory.error().text();
        return persons::replace_directory(store(), account, *directory, now);
    }
    // "email account kind name primary updated groups extra" per row, by address.
    std::vector<std::string> rows() {
        // Each row becomes one string, and the order by address keeps comparisons independent of
        // insertion order. In SQLite a NULL in any of these columns would make the whole string
        // NULL.
        auto conn = store().lock();
        return *conn->query_rows(
            "SELECT email || ' ' || account_id || ' ' || kind || ' ' || name || ' ' || primary_email || ' ' || "
            "updated_at || ' ' || groups || ' ' || extra FROM directory ORDER BY email",
            {}, [](const store::Row& r) { return r.text(0); });
    }
};

TEST_F(DirectoryReplace, EachAddressHasOneRowAndTheCountIsMainRowsAndServices) {
    ASSERT_EQ(*replace("b", R"({"source": "b", "people": [
        {"email": "olga@corp.ru", "name": "Ольга", "aliases": ["shared@corp.ru"]},
        {"email": "kept@b.ru", "name": "Кеша"}]})", 50), 2u);
    auto count = replace("a", R"({"source": "ldap", "people": [
        {"email": "  Anna@Corp.RU ", "name": " Анна ", "groups": ["Проекты"], "extra": {"z": "1", "a": "2"},
         "aliases": ["ANNA@corp.ru", "a.k@corp.ru", "nowhere", "shared@corp.ru"]},
        {"email": "no-at-sign", "name": "Никто", "aliases": ["lost@corp.ru"]},
        {"email": "olga@corp.ru", "name": "Ольга А."},
        {"email": "desk@corp.ru", "name": "Стол"}],
      "services": [{"email": "desk@corp.ru", "name": "Приёмная", "kind": "reception"}]})");
    ASSERT_TRUE(count.ok()) << count.error().text();
    EXPECT_EQ(*count, 4u) << "anna, olga, desk as a person and desk again as a service";
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          R"(a.k@corp.ru a person Анна anna@corp.ru 100 ["Проекты"] {"a":"2","z":"1"})",
                          R"(anna@corp.ru a person Анна anna@corp.ru 100 ["Проекты"] {"a":"2","z":"1"})",
                          "desk@corp.ru a service Приёмная desk@corp.ru 100 [] {}",
                          "kept@b.ru b person Кеша kept@b.ru 50 [] {}",
                          "olga@corp.ru a person Ольга А. olga@corp.ru 100 [] {}",
                          "shared@corp.ru b person Ольга olga@corp.ru 50 [] {}",
                      }))
        << "a main address takes another account's row over, a further address never does";

    EXPECT_EQ(*replace("a", R"({"source": "", "people": [{"email": "anna@corp.ru"}]})"), 0u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"kept@b.ru b person Кеша kept@b.ru 50 [] {}",
                                                "shared@corp.ru b person Ольга olga@corp.ru 50 [] {}"}))
        << "no source: the account keeps no rows";
}

TEST_F(DirectoryReplace, AFailureHalfWayKeepsEveryRow) {
    ASSERT_TRUE(replace("a", R"({"source": "ldap", "people": [{"email": "anna@corp.ru", "name": "Анна"}]})").ok());
    const auto before = rows();
    // A TEMP trigger belongs to the connection that created it, so this works as long as the
    // replacement writes through the same one.
    exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON directory WHEN NEW.email = 'bad@corp.ru' "
         "BEGIN SELECT RAISE(ABORT, 'отказ'); END");
    auto failed = replace("a", R"({"source": "ldap", "people": [{"email": "new@corp.ru"}, {"email": "bad@corp.ru"}]})");
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().text().starts_with("хранилище: ")) << failed.error().text();
    EXPECT_EQ(rows(), before);
}

TEST_F(DirectoryReplace, TheAnswerReadsAsObjectOrShortArray) {
    // The array form goes by position: source, time, people, services, error. Trailing elements
    // may be missing, but a sixth is refused. In the object form an unknown key is ignored, while
    // a repeated key, a time given as text or a person without an address fails the reading.
    const struct {
        const char* answer;
        const char* read;  // people/services/error, or "undecodable"
    } cases[] = {
        {"{}", "0/0/-"},
        {R"({"people": [{"email": "a@b.ru"}], "error": null, "future": 1})", "1/0/-"},
        {R"(["src", 5, [{"email": "a@b.ru"}], [{"email": "s@b.ru"}], "частично"])", "1/1/частично"},
        {R"(["src", 5, []])", "0/0/-"},
        {R"(["src", 5, [], [], null, 6])", "undecodable"},
        {R"({"updated": "вчера"})", "undecodable"},
        {R"({"people": [{"name": "Без адреса"}]})", "undecodable"},
        {R"({"source": "a", "source": "b"})", "undecodable"},
        {R"("directory")", "undecodable"},
    };
    for (const auto& c : cases) {
        auto read = json::read_json<persons::Directory>(std::string_view(c.answer));
        const std::string got = read ? std::to_string(read->people.size()) + "/" + std::to_string(read->services.size()) +
                                           "/" + read->error.value_or("-")
                                     : "undecodable";
        EXPECT_EQ(got, c.read) << c.answer;
    }
}

TEST_F(DirectoryReplace, EveryCardIsRefreshedFromTheNewDirectory) {
    exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'anna', 0, 0), (2, 'Борис Б.', 0, 0)");
    exec("INSERT INTO person_emails (email, person_id) VALUES ('anna@corp.ru', 1), ('boris@corp.ru', 2)");
    ASSERT_TRUE(replace("a", R"({"source": "ldap", "people": [{"email": "anna@corp.ru", "name": "Анна Ким"}]})").ok());
    // The count of 1 is the card named anna; Борис Б. has no directory entry and stays as he is.
    // It also shows that the replacement itself leaves cards alone, since an already renamed card
    // would not count as changed.
    EXPECT_EQ(*persons::refresh_all_persons(store()), 1u);
    EXPECT_EQ((**persons::person(store(), 1)).name, "Анна Ким");
}

}  // namespace
}  // namespace vrk::test
