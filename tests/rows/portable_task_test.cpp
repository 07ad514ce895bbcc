// Where a task came from, as the user's other devices read it: the mailbox
// address taken from an account id, and the origin of a task row by its
// source, down to the rows that have none.
#include <gtest/gtest.h>

#include "core/mail/accounts/accounts.hpp"
#include "core/proposals/portable_task.hpp"

namespace vrk::proposals {
namespace {

// The address is trimmed on both sides, also after the colon, and lowercased. An id without a
// colon is taken whole, and a result without "@" counts as no address, so "gmail:nobody" gives an
// empty string.
TEST(PortableTask, MailboxAddressOfAnAccountId) {
    const std::pair<std::string, std::string> cases[] = {
        {" custom: Anna@Corp.RU ", "anna@corp.ru"},
        {"Me@Corp.ru", "me@corp.ru"},
        {"gmail:nobody", ""},
        {"custom:a:b@c.ru", "a:b@c.ru"},  // only the first colon splits
        {"", ""},
    };
    for (const auto& [id, address] : cases) EXPECT_EQ(mail::email_after_colon(id), address) << id;
}

// The expected origin lists mailbox, reference, message, title and quote in that order. Columns a
// case does not name keep their defaults.
TEST(PortableTask, OriginByTheTasksSource) {
    struct Case {
        const char* what;
        TaskOriginColumns row;
        std::optional<TaskOrigin> origin;
    };
    const Case cases[] = {
        {"a manual task tied to nothing", {.source = "manual"}, std::nullopt},
        {"a manual task of a mailbox",
         {.source = "assistant", .account_id = "custom:Anna@Corp.ru"},
         TaskOrigin{"anna@corp.ru", "", "", "", ""}},
        {"a letter's task whose letter is gone",
         {.source = "mail", .quote = "q", .origin_box = "Box@Corp.ru"},
         TaskOrigin{"box@corp.ru", "", "", "", "q"}},
        {"a letter's task with its own reference",
         {.source = "mail", .account_id = "custom:a@corp.ru", .source_ref = "<r@x>", .letter_message_id = "<l@x>"},
         TaskOrigin{"a@corp.ru", "<r@x>", "", "", ""}},
        {"a chat task naming its account in the reference",
         {.source = "chat", .source_ref = "custom:Boss@Corp.ru|chat-9", .source_msg = "m1", .origin_box = "x@y.ru"},
         TaskOrigin{"boss@corp.ru", "chat-9", "m1", "", ""}},
        {"a chat task with a bare reference",
         {.source = "chat", .source_ref = "chat-9", .origin_box = "X@Y.ru"},
         TaskOrigin{"x@y.ru", "chat-9", "", "", ""}},
        {"a meeting's task",
         {.source = "meeting", .account_id = "custom:a@corp.ru", .source_ref = "call", .source_msg = "room",
          .source_title = "Планёрка"},
         TaskOrigin{"a@corp.ru", "call", "room", "Планёрка", ""}},
        {"a Telegram task belongs to no mailbox",
         {.source = "telegram", .account_id = "custom:a@corp.ru", .source_ref = "t", .source_msg = "5"},
         TaskOrigin{"", "t", "5", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(task_origin_from_row(c.row), c.origin) << c.what;
}

}  // namespace
}  // namespace vrk::proposals
