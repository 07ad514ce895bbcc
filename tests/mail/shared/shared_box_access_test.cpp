// Reaching a shared box before it is added: the address it is kept under, the
// boxes discovery still offers, and which offered box an address opens.
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "core/mail/shared/shared_box_access.hpp"

namespace vrk::mail {
namespace {

// Checks the steps from a typed name to a shared box. shared_box_address turns the text into a
// full address, boxes_not_added filters what discovery found, and offered_box picks the box an
// address opens or explains why none does. They are plain functions over strings and lists, so no
// store or server is needed here.
TEST(SharedBoxAccess, AnAddressIsTrimmedLowerCasedAndGivenTheAccountsDomain) {
    EXPECT_EQ(shared_box_address("Ivan@Firma.RU", "  SALES "), "sales@firma.ru");
    EXPECT_EQ(shared_box_address("ivan@firma.ru", "Team@Other.Org"), "team@other.org");
    // An account without "@" has no domain to lend, so the result ends in a bare "@" and no error
    // is raised.
    EXPECT_EQ(shared_box_address("no-domain", "sales"), "sales@");
}

TEST(SharedBoxAccess, DiscoveryLeavesOutTheBoxesAlreadyAdded) {
    const std::vector<SharedBoxFolders> offered = {
        {"lev@example.org", "Other Users/lev"}, {"team@example.org", "shared/team"}, {"ops@example.org", "shared/ops"}};
    // Two spellings of one added address remove a single offered box, and the remaining two keep
    // their order.
    EXPECT_EQ(boxes_not_added(offered, {"team@example.org", "TEAM@example.org"}),
              (std::vector<SharedBoxFolders>{offered[0], offered[2]}));
    EXPECT_EQ(json::to_json_text(offered[0]), R"({"address":"lev@example.org","root":"Other Users/lev"})");
}

TEST(SharedBoxAccess, AnExactAddressWinsAndALocalPartOpensOnlyTheOneBoxOfThatName) {
    // This box has the same local part as the next one but another domain. Listed first, it would
    // be opened wrongly if local parts were compared before whole addresses.
    const SharedBoxFolders other_office{"office@other.org", "#shared/office@other.org"};
    const SharedBoxFolders office{"office@example.org", "Other Users/office"};
    const SharedBoxFolders sales{"sales@example.org", "Other Users/sales"};
    struct Case {
        const char* name;
        std::vector<SharedBoxFolders> offered;
        std::string address;
        std::string opened;  // the root, or the error's text
    };
    const std::vector<Case> cases = {
        {"exact, though a box of the same name comes first", {other_office, office, sales}, "office@example.org",
         office.root},
        {"the one box of that name, in another domain", {office, sales}, "office@corp.example", office.root},
        {"two boxes of that name: neither is taken", {other_office, office}, "office@corp.example",
         "IMAP: доступа к office@corp.example нет; вам открыты: office@other.org, office@example.org"},
        {"no box of that name", {office, sales}, "hr@example.org",
         "IMAP: доступа к hr@example.org нет; вам открыты: office@example.org, sales@example.org"},
        {"nothing offered", {}, "hr@example.org",
         "IMAP: общих ящиков для вас на сервере нет — попросите администратора открыть доступ к hr@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = offered_box(c.offered, c.address);
        EXPECT_EQ(box ? box->root : box.error().text(), c.opened);
    }
}

}  // namespace
}  // namespace vrk::mail
