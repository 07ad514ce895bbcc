// What the plan checks learn of each letter: whose it is, whom it addresses
// (by the To line and by its greeting), whether a robot sent it, and its own
// words without the quoted history.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/writer/letter_roles.hpp"
#include "tests/writer/writer_identity.hpp"

using namespace vrk;

namespace {

TEST(LetterRoles, WhoWroteAndWhomTheLetterAddresses) {
    // Members a row leaves out keep their defaults, so each row also states which flags must stay
    // false. The user's own address is missing from `to_names` whatever its case, and a recipient
    // without a name appears by address. `outside_to` drops colleagues too, as with Ольга. The
    // greeting fills `addressees` only in the colleague's letter: the user's own letters also open
    // with "Иван", but expect neither that nor `addressed_to_others`. The last row is recognised
    // as the user's by the sender's name alone.
    const struct {
        const char* name;
        test::LetterSpec letter;
        writer::LetterContext expected;
    } cases[] = {
        {"from a client to the user and a colleague",
         {.to = "Петров <A.Petrov@Firma.ru>, Ольга <olga@firma.ru>, bob@client.ru", .body = "Добрый день!\n> старое"},
         {.to_names = "Ольга, bob@client.ru", .body = "Добрый день!", .outside_to = "bob@client.ru", .to_me = true}},
        {"the user's own letter, the address in another case",
         {.from_addr = "Sasha@Home.ru", .to = "Иван <ivan@client.ru>", .body = "Иван, пришлите счёт."},
         {.to_names = "Иван", .body = "Иван, пришлите счёт.", .outside_to = "Иван", .mine = true}},
        {"a colleague asks somebody else by name",
         {.from_addr = "olga@firma.ru", .to = "ivan@client.ru", .body = "Добрый день, Иван!\nПришлите счёт."},
         {.to_names = "ivan@client.ru", .body = "Добрый день, Иван!\nПришлите счёт.", .outside_to = "ivan@client.ru",
          .addressees = "Иван", .same_side = true, .addressed_to_others = true}},
        {"a robot", {.from_addr = "noreply@bank.ru", .to = "", .body = ""}, {.automatic = true}},
        {"the user from an address the program does not know",
         {.from_name = "Александр Петров", .from_addr = "ap@other.ru", .to = "ivan@client.ru", .body = "Иван, привет."},
         {.to_names = "ivan@client.ru", .body = "Иван, привет.", .outside_to = "ivan@client.ru", .mine = true}},
    };
    for (const auto& c : cases) {
        const std::vector<mail::MessageDetail> letters{test::letter(c.letter)};
        const auto roles = writer::plan_letter_roles(letters, test::petrov());
        // One letter must give one entry; the check has to come before `roles[0]` is used.
        ASSERT_EQ(roles.size(), 1u) << c.name;
        auto expected = c.expected;
        // The rows do not state a date, so the expected one is taken from the letter's own spec,
        // including its default.
        expected.date = c.letter.date;
        // Members are compared one at a time so that a failure shows which one is wrong. A member
        // added to `LetterContext` is not checked until it gets a line here.
        EXPECT_EQ(roles[0].to_names, expected.to_names) << c.name;
        EXPECT_EQ(roles[0].outside_to, expected.outside_to) << c.name;
        EXPECT_EQ(roles[0].body, expected.body) << c.name;
        EXPECT_EQ(roles[0].addressees, expected.addressees) << c.name;
        EXPECT_EQ(roles[0].date, expected.date) << c.name;
        // The five flags are compared together, in the same order on both sides; swapping two on
        // one side would compare different flags.
        EXPECT_EQ(std::tuple(roles[0].mine, roles[0].to_me, roles[0].same_side, roles[0].automatic,
                             roles[0].addressed_to_others),
                  std::tuple(expected.mine, expected.to_me, expected.same_side, expected.automatic,
                             expected.addressed_to_others))
            << c.name;
    }
}

// A user who also writes from a free mail service shares no firm with its other users.
TEST(LetterRoles, AFreeMailServiceIsNobodysOwnDomain) {
    auto user = test::petrov();
    user.addrs.push_back("petrov@mail.ru");
    // The sender and Лена share the domain of the user's second address, while Ольга is at the
    // firm's domain. Only the firm's domain may make somebody a colleague.
    const std::vector<mail::MessageDetail> letters{
        test::letter({.from_addr = "kto@mail.ru", .to = "Ольга <olga@firma.ru>, Лена <lena@mail.ru>"})};
    const auto roles = writer::plan_letter_roles(letters, user);
    EXPECT_FALSE(roles[0].same_side);
    // Ольга is left out as a colleague, but Лена stays an outside recipient although the user has
    // an address at the same service.
    EXPECT_EQ(roles[0].outside_to, "Лена");
}

}  // namespace
