// Shared mailboxes: the list with folder kinds, names, order and counts, and
// adding, naming, removing a box and dropping folders gone from the server.
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "core/mail/shared/shared_boxes.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;
using test::scalar;

constexpr const char* kBox = "shared:box@corp.ru";

class SharedBoxes : public ::testing::Test {
  protected:
    // Each test starts with account a1 holding its own inbox and one shared box that has no
    // folders yet.
    SharedBoxes() {
        mail.mailbox("a1", "inbox");  // makes the account
        // The blanks and capitals are deliberate. Letters are filed under the trimmed lower-case
        // address in kBox, so they reach this box only if adding it normalises the address. The
        // 100 is the added_at value that a later test reads back.
        EXPECT_TRUE(add_shared_box(mail.store(), "a1", "  Box@Corp.RU ", "Общие/box", 100).ok());
    }
    // A letter in the box's folder of that kind (the folder row is named as its role).
    void letter(const std::string& kind, bool seen = false, std::optional<std::string> pending = std::nullopt) {
        const std::string role = kind == "inbox" ? kBox : std::string(kBox) + ":" + kind;
        mail.add({.role = role, .seen = seen, .pending = std::move(pending)});
    }
    SharedBoxListing only_box() {
        auto boxes = shared_boxes(mail.store(), std::string("a1"));
        EXPECT_TRUE(boxes.ok());
        EXPECT_EQ(boxes->size(), 1u);
        return boxes.ok() && !boxes->empty() ? boxes->front() : SharedBoxListing{};
    }
    MailStore mail;
};

TEST_F(SharedBoxes, EmptyBoxAndHowItIsWritten) {
    const auto box = only_box();
    EXPECT_EQ(box.address, "box@corp.ru");
    EXPECT_EQ(json::to_json_text(box),
              R"({"accountId":"a1","address":"box@corp.ru","name":"","remote":"Общие/box","icon":"","color":"",)"
              R"("notify":false,"unread":0,"stored":0,"folders":[]})");
    // An account that has no boxes, here one never created, gives success with an empty list and
    // not an error.
    auto none = shared_boxes(mail.store(), std::string("a2"));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST_F(SharedBoxes, FoldersInOrderWithNamesAndCounts) {
    // The letters go in out of order, so the expected order has to come from the listing itself:
    // inbox, drafts, sent, trash, then the "f:" folders.
    letter("trash");
    letter("f:Общие/box/Zeta");
    letter("sent");
    letter("inbox");
    letter("inbox", true);
    letter("inbox", false, "trash");  // being moved: counts nowhere
    letter("drafts", true);
    letter("f:INBOX|2024|Q1", false);
    letter("f:Inbox.&BB8EQAQ+BDUEOgRCBEs-", true);

    const auto box = only_box();
    std::vector<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> folders;
    for (const auto& f : box.folders) folders.emplace_back(f.kind, f.name, f.unread, f.stored);
    using F = decltype(folders)::value_type;
    // Standard kinds carry no name. An "f:" folder loses the leading "INBOX|" or the box's remote
    // path "Общие/box/", remaining separators show as " / ", and modified UTF-7 is decoded.
    // "Inbox." in the other spelling stays. The inbox stores 2, not 3, because the letter being
    // moved is left out.
    EXPECT_EQ(folders, (decltype(folders){
                           F{"inbox", "", 1, 2},
                           F{"drafts", "", 0, 1},
                           F{"sent", "", 1, 1},
                           F{"trash", "", 1, 1},
                           F{"f:INBOX|2024|Q1", "2024 / Q1", 1, 1},
                           F{"f:Inbox.&BB8EQAQ+BDUEOgRCBEs-", "Inbox.Проекты", 0, 1},
                           F{"f:Общие/box/Zeta", "Zeta", 1, 1},
                       }));
    // Unread letters in sent and trash are not the user's news; all are stored.
    EXPECT_EQ(box.unread, 3);
    // Unread 3 is inbox 1, Q1 1 and Zeta 1. Stored 8 is the inbox's 2 plus one in each of the six
    // other folders.
    EXPECT_EQ(box.stored, 8);
}

TEST_F(SharedBoxes, FoldersOfAnotherBoxStayApartThoughTheAddressesLookAlike) {
    // "_" and "%" mean nothing in an address; nor does the case of a role.
    ASSERT_TRUE(add_shared_box(mail.store(), "a1", "a_b@corp.ru", "", 100).ok());
    // In an SQL LIKE pattern "a_b" would also match "axb", and "c%d" would match "cd", so these
    // pairs show that addresses are compared literally.
    ASSERT_TRUE(add_shared_box(mail.store(), "a1", "axb@corp.ru", "", 100).ok());
    ASSERT_TRUE(add_shared_box(mail.store(), "a1", "c%d@corp.ru", "", 100).ok());
    mail.add({.role = "shared:a_b@corp.ru"});
    mail.add({.role = "shared:axb@corp.ru:sent"});
    mail.add({.role = "shared:axb@corp.ru"});
    mail.add({.role = "shared:cd@corp.ru:trash"});
    mail.add({.role = "shared:c%d@corp.ru.old:sent"});
    mail.add({.role = "shared:BOX@corp.ru:sent"});

    auto boxes = shared_boxes(mail.store(), std::string("a1"));
    ASSERT_TRUE(boxes.ok());
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& box : *boxes) seen.emplace_back(box.address, box.stored);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"a_b@corp.ru", 1}, {"axb@corp.ru", 2}, {"box@corp.ru", 0}, {"c%d@corp.ru", 0}}));

    ASSERT_TRUE(remove_shared_box(mail.store(), "a1", "A_B@corp.ru").ok());
    ASSERT_TRUE(remove_shared_box(mail.store(), "a1", "c%d@corp.ru").ok());
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM messages"), 5);
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM mailboxes WHERE role LIKE 'shared:axb@corp.ru%'"), 2);
    // An empty list keeps no folder of the box, yet the capitalised "shared:BOX" folder survives,
    // since it is not the box's.
    ASSERT_TRUE(delete_shared_mailbox_folders(mail.store(), "a1", "box@corp.ru", {}).ok());
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM messages"), 5);
}

TEST_F(SharedBoxes, AddingAgainKeepsNameAndStyle) {
    ASSERT_TRUE(rename_shared_box(mail.store(), "a1", "BOX@corp.ru", "  Продажи ").ok());
    ASSERT_TRUE(set_shared_box_style(mail.store(), "a1", "box@corp.ru", "star", "#f00").ok());
    ASSERT_TRUE(add_shared_box(mail.store(), "a1", "box@corp.ru", "Другой/box", 200).ok());
    // Naming an unknown address succeeds and creates nothing; only_box() below would fail on a
    // second box.
    ASSERT_TRUE(rename_shared_box(mail.store(), "a1", "nobody@corp.ru", "x").ok());
    const auto box = only_box();
    EXPECT_EQ(box.name, "Продажи");
    EXPECT_EQ(box.icon, "star");
    EXPECT_EQ(box.color, "#f00");
    EXPECT_EQ(box.remote, "Другой/box");
    // The second adding passed 200 and changed the remote path, but the time of the first adding
    // stays.
    EXPECT_EQ(scalar(mail.store(), "SELECT added_at FROM shared_boxes"), 100);
}

TEST_F(SharedBoxes, DroppingFoldersGoneFromTheServer) {
    letter("inbox");
    letter("sent");
    letter("f:Old");
    mail.add({.role = "inbox"});  // the account's own inbox stays whatever happens

    // The list names the roles still on the server, so "f:Old" is the one dropped. The result
    // counts folders, not letters.
    auto removed =
        delete_shared_mailbox_folders(mail.store(), "a1", "Box@corp.ru", {kBox, std::string(kBox) + ":sent"});
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, 1);
    EXPECT_EQ(only_box().folders.size(), 2u);

    removed = delete_shared_mailbox_folders(mail.store(), "a1", "box@corp.ru", {});
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, 2);
    EXPECT_TRUE(only_box().folders.empty());
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM messages"), 1);
}

TEST_F(SharedBoxes, RemovingTheBoxTakesItsFoldersAndLetters) {
    letter("inbox");
    letter("f:Old");
    mail.add({.role = "inbox"});
    ASSERT_TRUE(remove_shared_box(mail.store(), "a1", " BOX@corp.ru").ok());
    auto boxes = shared_boxes(mail.store(), std::nullopt);
    ASSERT_TRUE(boxes.ok());
    EXPECT_TRUE(boxes->empty());
    // What remains is the account's own inbox, which the fixture made, with its single letter.
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM mailboxes"), 1);
    EXPECT_EQ(scalar(mail.store(), "SELECT COUNT(*) FROM messages"), 1);
}

}  // namespace
}  // namespace vrk::mail
