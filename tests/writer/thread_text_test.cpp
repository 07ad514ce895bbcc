// A thread as the model reads it: greetings, recipients, the who-wrote-to-whom
// table, the marks on each letter and the limits that keep the newest letters.
#include "core/writer/thread_text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/writer/greeting.hpp"
#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

using Names = std::vector<std::string>;

// The result "*" stands for a greeting to everybody, and an empty list means no greeting with a
// name was found.
TEST(GreetingNames, FirstLinesDecide) {
    // Plain ASCII, so its length is 80 in bytes and in characters alike.
    const std::string long_line(80, 'x');
    // Blank lines and a bare "Привет!" do not end the search, so "Анна" is found on the line after
    // them. A line with four names is passed over too, and "Олег" below it is taken. A long first
    // line without a greeting does end it, while a long line that opens with the greeting still
    // gives "Иван". Of a first name and patronymic only the first name is kept.
    const std::pair<std::string, Names> cases[] = {
        {"Добрый день, Иван!\nПришлите счёт.", {"Иван"}},
        {"Коллеги, добрый день!", {"*"}},
        {"Всем привет!", {"*"}},
        {"Уважаемые коллеги,\nнапоминаю о сроке.", {"*"}},
        {"Здравствуйте!\nМария, посмотрите договор.", {}},  // the second line is no greeting
        {"Мария,", {"Мария"}},
        {"Анна-Мария!", {"Анна-Мария"}},
        {"Иван Петрович, добрый день!", {"Иван"}},
        {"\r\n  \nПривет!\r\nАнна, добрый день", {"Анна"}},
        {"Анна Мария Ольга Ирина, добрый день!\nПривет, Олег!", {"Олег"}},
        {"Анна Мария Ольга Ирина, добрый день!", {}},
        {"Иван, пришлите счёт", {}},
        {"Иван Иванов", {}},  // names without a comma or "!" are a signature, not a greeting
        {long_line + "\nДобрый день, Иван!", {}},
        {"Добрый день, Иван! " + long_line, {"Иван"}},
        {"", {}},
    };
    for (const auto& [body, names] : cases) EXPECT_EQ(greeting_names(body), names) << body;
}

// "Саша" counts as somebody else here, although addressed_name treats the same short form as the
// user; the two rules differ and must not be merged. A letter without any greeting is General,
// just like one to "Коллеги".
TEST(AddresseeKind, TheUsersNamesButNotHisShortForms) {
    const UserIdentity id = test::petrov();
    const std::pair<std::string_view, AddresseeKind> cases[] = {
        {"Александр, добрый день!", AddresseeKind::User},
        {"Добрый день, Петров!", AddresseeKind::User},
        {"Саша, привет!", AddresseeKind::Other},
        {"Добрый день, Никита!", AddresseeKind::Other},
        {"Коллеги, привет!", AddresseeKind::General},
        {"Пришлите счёт.", AddresseeKind::General},
    };
    for (const auto& [body, kind] : cases) EXPECT_EQ(addressee_kind(id, body), kind) << body;
}

TEST(RecipientsForPrompt, ShortNamesAndTheUserAsYou) {
    const UserIdentity id = test::petrov();
    // Empty entries between commas vanish, quotes around a name are removed, and the user's
    // address is recognised in any case. In the next check the split leaves "Петров" as a
    // recipient of its own, and only the second half carries the address that turns into "вы".
    EXPECT_EQ(recipients_for_prompt("Иван <ivan@client.ru>, , \"Ольга\" <olga@client.ru>, BOB@X.RU, <A.Petrov@Firma.ru>", id),
              "Иван, Ольга, BOB@X.RU, вы");  // a bare address is its own display name
    // Every comma splits, also one inside a quoted display name.
    EXPECT_EQ(recipients_for_prompt("\"Петров, Александр\" <a.petrov@firma.ru>", id), "Петров, вы");
    EXPECT_EQ(recipients_for_prompt("", id), "");
}

TEST(IsNoreply, AutomaticLocalParts) {
    const std::pair<std::string_view, bool> cases[] = {
        {"news.digest@shop.ru", true}, {"auto-confirm@bank.ru", true}, {"Robot@corp.ru", true},
        {"robot", true},               {"alerts_team@x.ru", true},     {"info-noreply@x.ru", true},
        {"newsroom@paper.ru", false},  {"automation@x.ru", false},     {"ivan@news.ru", false},
    };
    for (const auto& [address, expected] : cases) EXPECT_EQ(is_noreply(address), expected) << address;
}

TEST(ThreadPromptText, OneLetterHasMarksAndNoTable) {
    // The id is 7 but the letter is shown as [1]: the last argument of thread_prompt_text selects
    // by id, the text numbers by position. The quoted line starting with ">" must disappear from
    // the output.
    const auto letters = {test::letter({.id = 7, .body = "Александр, добрый день!\nПришлите договор.\n> старое"})};
    EXPECT_EQ(thread_prompt_text(letters, test::petrov(), 7),
              "--- Письмо [1] от Иван <ivan@client.ru> · адресовано вам · в тексте обращение к вам по имени, "
              "01.10.2026 09:00 ← ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО ---\nКому: a.petrov@firma.ru\nТема: Договор\n\n"
              "Александр, добрый день!\nПришлите договор.\n\n");
    // Nothing at all for an empty thread, not even a heading.
    EXPECT_EQ(thread_prompt_text({}, test::petrov(), std::nullopt), "");
}

TEST(ThreadPromptText, OwnCopiedAndOthersLetters) {
    const std::vector<mail::MessageDetail> letters = {
        test::letter({.id = 1, .from_name = "Александр Петров", .from_addr = "A.Petrov@firma.ru",
                      .to = "Иван <ivan@client.ru>", .cc = "Ольга <olga@client.ru>", .body = "Прошу прислать акт."}),
        test::letter({.id = 2, .date = -1, .to = "olga@client.ru", .cc = "sasha@home.ru",
                      .body = "Добрый день, Никита!\nПодпишите акт."}),
        test::letter({.id = 3, .from_name = "", .from_addr = "olga@client.ru",
                      .date = std::numeric_limits<std::int64_t>::max(), .to = "", .body = "Подписано."}),
    };
    // The text is compared exactly, double spaces included. An empty sender name falls back to the
    // address in the table but leaves a gap in the letter's heading, and empty recipients give "—"
    // in the table but nothing after "Кому:". Because letter 1 is the user's own, choosing it
    // gives the mark for a continuation, not for an answer.
    EXPECT_EQ(thread_prompt_text(letters, test::petrov(), 1),
              "КТО КОМУ ПИСАЛ («вы» — пользователь):\n"
              "[1] вы → Иван (копия: Ольга)\n"
              "[2] Иван → olga@client.ru (копия: вы)\n"
              "[3] olga@client.ru → —\n"
              "Просьба в письме «вы → …» — это то, что вы ждёте от получателей; просьба в письме «… → вы» — то, "
              "что ждут от вас.\n\n"
              "--- Письмо [1] от Александр Петров <A.Petrov@firma.ru> (это вы) · ВАШЕ письмо: просьбы в нём — к "
              "получателям, их выполнение вы ждёте, 01.10.2026 09:00 ← ВЫ ПИШЕТЕ ПРОДОЛЖЕНИЕ К ЭТОМУ СВОЕМУ ПИСЬМУ "
              "(просьбы в нём — ваши к другим) ---\nКому: Иван <ivan@client.ru>\nТема: Договор\n\nПрошу прислать акт.\n\n"
              "--- Письмо [2] от Иван <ivan@client.ru> · вы в копии · В ТЕКСТЕ ОБРАЩЕНИЕ К «Никита» — это НЕ вы: "
              "просьбы в письме к нему, не к вам, 31.12.1969 23:59 ---\nКому: olga@client.ru\nТема: Договор\n\n"
              "Добрый день, Никита!\nПодпишите акт.\n\n"
              "--- Письмо [3] от  <olga@client.ru> · не вам лично,  ---\nКому: \nТема: Договор\n\nПодписано.\n\n");
}

// Each body is cut to 6,000 characters, so three blocks fit into 24,000 and a
// fourth does not: the two oldest letters go, their numbers stay.
TEST(ThreadPromptText, LimitsDropTheOldestAndKeepTheNumbers) {
    std::vector<mail::MessageDetail> letters;
    std::string long_body;
    // "я" takes two bytes in UTF-8, so a limit that counted bytes would cut the body at half the
    // expected length.
    for (int i = 0; i < 7000; ++i) long_body += "я";
    for (std::int64_t id = 1; id <= 5; ++id) letters.push_back(test::letter({.id = id, .body = long_body}));
    const std::string text = thread_prompt_text(letters, test::petrov(), std::nullopt);

    // "[1] Иван" can only match the table, since the letter headings have "от" between number and
    // name. The table therefore still lists the dropped letters.
    for (std::string_view shown : {"[1] Иван", "[5] Иван", "Письмо [3]", "Письмо [4]", "Письмо [5]"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (std::string_view dropped : {"Письмо [1]", "Письмо [2]"}) EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
    const std::size_t first_block = text.find("--- Письмо [3]");
    // Letter 3 opens the first block, so nothing older is left in front of it.
    EXPECT_EQ(text.find("--- Письмо"), first_block);
    std::string cut;
    for (int i = 0; i < 6000; ++i) cut += "я";
    // One body of exactly 6,000 characters stands between blank lines; the next check rules out
    // any run of 6,001.
    EXPECT_NE(text.find("\n\n" + cut + "\n\n"), std::string::npos);
    EXPECT_EQ(text.find(cut + "я"), std::string::npos);
}

}  // namespace
}  // namespace vrk::writer
