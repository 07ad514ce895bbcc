// The people of a set of letters as the prompts about them name them.
#include <gtest/gtest.h>

#include "core/mail/letters/letter_participants.hpp"

namespace vrk::test {
namespace {

TEST(LetterParticipants, SendersThenRecipientsOnceInOrder) {
    mail::MessageDetail first;
    first.summary.from_addr = " Boss@Corp.ru ";
    first.to = "Анна <Anna@X.ru>>, no-address, boss@corp.ru";
    first.cc = "lena@x.ru";
    mail::MessageDetail second;
    second.summary.from_addr = "anna@x.ru";
    second.to = "ivan@x.ru,";
    const std::vector<mail::MessageDetail> letters{first, second};
    EXPECT_EQ(mail::participant_addresses(letters),
              (std::vector<std::string>{"boss@corp.ru", "anna@x.ru", "lena@x.ru", "ivan@x.ru"}));
}

}  // namespace
}  // namespace vrk::test
