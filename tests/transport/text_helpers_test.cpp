// The small text and list routines other subsystems build on: thread subjects,
// address splitters, JSON collectors, and the fixed orders of shared folders
// and fact kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/mail/parse/address_lists.hpp"
#include "core/mail/parse/bank_codes.hpp"
#include "core/mail/parse/contact_words.hpp"
#include "core/mail/parse/header_lists.hpp"
#include "core/mail/parse/json_texts.hpp"
#include "core/mail/parse/ordering.hpp"
#include "core/mail/parse/subject.hpp"

namespace vrk::mail {
namespace {

using Texts = std::vector<std::string>;

// The expected texts show three effects together: the prefixes go, letters are lower-cased, and
// runs of blanks, a no-break space or a tab become one plain space. In "RE: Fwd:  Тема" removing
// "RE:" leaves "Fwd:" in front, which has to go too, so one pass is not enough. A subject made
// only of a prefix or of blanks gives an empty string.
TEST(ReplyPrefixes, AreStrippedInRounds) {
    const std::pair<const char*, const char*> cases[] = {
        {"RE: Fwd:  Тема", "тема"},
        {"Re: Re: Re: отчёт за май", "отчёт за май"},
        {"Re[2]: Счёт", "счёт"},
        {"RE(12):  План", "план"},
        // The colon of a nine-digit counter stands at byte 13: the prefix stays.
        {"re[123456789]: x", "re[123456789]: x"},
        {"fwd:Тема", "тема"},
        {"Fw: Fwd: встреча", "встреча"},
        {"Отв: Пересл: договор", "договор"},
        {"AW: WG: Angebot", "angebot"},
        {"re:", ""},
        {"   ", ""},
        {"", ""},
        {"Тема\u00A0без\tпрефикса", "тема без префикса"},
    };
    for (const auto& [subject, expected] : cases) EXPECT_EQ(strip_reply_prefixes(subject), expected) << subject;
}

// Angle brackets are dropped, and the line break of a folded header separates two identifiers just
// as a space does. Text without brackets is taken as one identifier. A missing header and a blank
// one both give an empty list, not a list holding an empty string.
TEST(HeaderTextList, GivesTheIdentifiersInOrder) {
    EXPECT_EQ(header_text_list("<a@x.ru> <b@y.ru>\r\n <c@z.ru>"), (Texts{"a@x.ru", "b@y.ru", "c@z.ru"}));
    EXPECT_EQ(header_text_list("<one@x.ru>"), (Texts{"one@x.ru"}));
    EXPECT_EQ(header_text_list("bare@x.ru"), (Texts{"bare@x.ru"}));
    EXPECT_TRUE(header_text_list(std::nullopt).empty());
    EXPECT_TRUE(header_text_list("  ").empty());
}

TEST(AddressLists, SplitByEachCallersRule) {
    // Comma, semicolon and line break all separate here; brackets are removed, letters
    // lower-cased, and "word" is dropped because it has no at sign.
    EXPECT_EQ(email_list_items("<Boss@Firm.RU>, second@firm.ru;  word\nthird@x.ru"),
              (Texts{"boss@firm.ru", "second@firm.ru", "third@x.ru"}));
    EXPECT_EQ(address_list_items("a@x.ru, ,b@y.ru ,нет адреса"), (Texts{"a@x.ru", "b@y.ru"}));
    // The empty piece between the two commas is not counted. In the next call each argument adds
    // one address, since "d" has no at sign.
    EXPECT_EQ(count_list_addresses("a@x.ru,,b@y.ru", ""), 2u);
    EXPECT_EQ(count_list_addresses("a@x.ru", "c@z.ru, d"), 2u);
}

// An empty result means that no address was found. The part in angle brackets wins over the name
// before it, a Cyrillic address and an inner space are refused, and brackets in the wrong order
// give nothing even though an address follows them.
TEST(AddressLists, BareAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"Иван Петров <Ivan.Petrov@Firm.RU>", "ivan.petrov@firm.ru"},
        {"  a+b_c-d@x.ru  ", "a+b_c-d@x.ru"},
        {"иван@почта.рф", ""},
        {"без адреса", ""},
        {"a b@x.ru", ""},
        {"> odd < a@x.ru", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(bare_address(text), expected) << text;
}

TEST(AddressLists, ParticipantsLeaveOutTheOwnerAndRepeats) {
    const auto set = participant_addresses({"Me@Firm.ru, A@x.ru,, ,b@y.ru;c@z.ru", "a@x.ru, Имя <D@w.ru>"},
                                           {"me@firm.ru"});
    EXPECT_EQ(set, (std::set<std::string>{"a@x.ru", "b@y.ru;c@z.ru", "имя <d@w.ru>"}));
}

TEST(JsonTexts, CollectWordsButNotIdentifiers) {
    const auto value = json::Value::parse(
        R"({"title":"Итоги","id":"x1","ID":"kept","status":["open","done"],"items":[{"text":"пункт","whoId":"u1"},""],"n":5,"ok":true})");
    Texts out;
    // The result follows the sorted keys, not the source text: "ID", then "items", then "title".
    // The values of "id", "whoId" and "status" are left out, as are the empty string, the number
    // and the boolean; the key match is case-sensitive, so "ID" is kept.
    json_collect_texts(value, "", out);
    EXPECT_EQ(out, (Texts{"kept", "пункт", "Итоги"}));

    // Only an object whose name is a string counts: the number 5 and the bare string "Олег" are
    // both passed over.
    const std::vector<json::Value> people = {json::Value::parse(R"({"name":"Анна"})"), json::Value::parse(R"({"name":5})"),
                                             json::Value("Олег"), json::Value::parse(R"({"name":"Борис","x":1})")};
    EXPECT_EQ(json_item_names(people), (Texts{"Анна", "Борис"}));
    EXPECT_EQ(json_string_items({json::Value("A@X.RU"), json::Value(3), json::Value("Тег")}), (Texts{"a@x.ru", "тег"}));
}

TEST(ContactWords, VcardComponentsAndKeywords) {
    // In this raw string the backslash sequences are two characters each. An escaped comma becomes
    // a comma, an escaped line break a space, while the backslash before a quote stays. Empty and
    // blank components are dropped.
    EXPECT_EQ(vcard_components(R"(ООО \"Ромашка\"\, филиал;;Отдел\nпродаж; )"),
              (Texts{R"(ООО \"Ромашка\", филиал)", "Отдел продаж"}));
    EXPECT_EQ(keyword_tokens("«Договор», №12, ok! a1b"), (Texts{"договор", "a1b"}));
}

TEST(BankCodes, KeepOnlyRussianBics) {
    // Only nine ASCII digits beginning with 04 pass. The others fail by one trait each: eight
    // digits, a start of 05, a last digit from another script, and ten digits.
    EXPECT_EQ(bik_candidates({"044525225", "04452522", "054525225", "04452522\u0661", "0445252250"}),
              (Texts{"044525225"}));
}

TEST(Ordering, SharedFoldersByRoleThenLabel) {
    std::vector<SharedFolderPlace> folders = {
        {"trash", "Корзина"}, {"Projects", "проекты"}, {"inbox", "Входящие"}, {"sent", "Отправленные"},
        {"other", "Архив 2020"}, {"x", "ПРОЕКТЫ"},
    };
    // The comparison treats "проекты" and "ПРОЕКТЫ" as equal, so only a stable sort guarantees
    // that they stay in the order given; std::sort could swap them.
    std::stable_sort(folders.begin(), folders.end(), shared_folder_order);
    Texts labels;
    for (const auto& f : folders) labels.push_back(f.label);
    // Labels equal but for case keep the store's order.
    EXPECT_EQ(labels, (Texts{"Входящие", "Отправленные", "Корзина", "Архив 2020", "проекты", "ПРОЕКТЫ"}));
}

TEST(Ordering, FactKinds) {
    // Rank 9 is the answer for an unknown kind. The match is exact: "счет" without the dots and
    // lower-case "инн" both fall through to 9.
    const std::pair<const char*, int> cases[] = {
        {"срок", 0}, {"сумма", 1}, {"счёт", 2}, {"ИНН", 3}, {"процент", 4}, {"дата", 5},
        {"телефон", 6}, {"счет", 9}, {"инн", 9}, {"", 9},
    };
    for (const auto& [kind, rank] : cases) EXPECT_EQ(fact_kind_rank(kind), rank) << kind;
}

}  // namespace
}  // namespace vrk::mail
