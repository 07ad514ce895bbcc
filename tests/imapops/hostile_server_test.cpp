// Reading a folder from a hostile server of our own: answers made to exhaust
// the stack or memory end the command with an IMAP error and spend the
// connection, letters nobody asked for are passed over, and the process's peak
// memory stays under 300 MB while the server streams gigabytes at it.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/mail/imap/listing.hpp"
#include "core/mail/imap/session.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/hostile_imap_server.hpp"
#include "tests/support/resident_memory.hpp"

namespace vrk::mail {
namespace {

using test::HostileImapServer;
using Attack = HostileImapServer::Attack;

constexpr long kPeakBoundKib = 300 * 1000 * 1000 / 1024;  // 300 MB
// Steps a tenth of their length: an attack the client failed to bound would still
// end, at a deadline of some seconds, rather than fill the machine's memory, while
// a bounded client finishes long before it even on a machine busy with builds.
constexpr ImapPace kShortSteps{.step = std::chrono::milliseconds(100)};

ImapSession open_hostile(boost::asio::io_context& io, const HostileImapServer& server) {
    auto session = test::run_async(
        io, imap_open_session("127.0.0.1", server.port(), "anna@example.org", ImapAuth::Password{"secret"}));
    if (!session) throw std::runtime_error(session.error().text());
    return std::move(*session);
}

TEST(HostileServer, AttacksEndTheCommandWithAnImapErrorWithinBoundedMemory) {
    struct Case {
        const char* name;
        HostileImapServer::Setup setup;
        bool search;  // the attack is in the answer to the folder's listing, else in the letters'
        std::string error;
    };
    const Case cases[] = {
        {"BODYSTRUCTURE nested 100,000 deep", {.attack = Attack::DeepNesting}, false, "parse: lists nested too deep"},
        {"four literals of 256 MiB", {.attack = Attack::HugeLiterals}, false, "parse: literal too long"},
        // Each literal within what the fetch takes, together more than one letter's answer.
        {"four literals of 390,000 bytes", {.attack = Attack::HugeLiterals, .literal_bytes = 390000}, false,
         "parse: response too long"},
        {"SEARCH line of 16 MiB", {.attack = Attack::HugeSearch}, true, "parse: too many values"},
        {"SEARCH lines without end", {.attack = Attack::EndlessSearch}, true, "parse: too many values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileImapServer server(c.setup);
        boost::asio::io_context io;
        ImapSession session = open_hostile(io, server);
        test::restart_resident_peak_kib();
        std::optional<CoreError> error;
        if (c.search) {
            auto listed = test::run_async(io, search_uids(session, "INBOX", kShortSteps));
            if (!listed) error = listed.error();
        } else {
            ASSERT_TRUE(test::run_async(io, search_uids(session, "INBOX")).ok());
            auto fetched = test::run_async(io, fetch_batch(session, {1, 2, 3}, kShortSteps));
            if (!fetched) error = fetched.error();
        }
        const long peak = test::resident_peak_kib();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), CoreError::Kind::Imap);
        EXPECT_EQ(error->detail(), c.error);
        EXPECT_FALSE(session.client().is_open());
        EXPECT_GT(server.attack_bytes(), 0u);
        EXPECT_LT(peak, kPeakBoundKib);
        RecordProperty(std::string("peak_kib ") + c.name, std::to_string(peak));
    }
}

TEST(HostileServer, LettersNobodyAskedForArePassedOver) {
    // The server adds letters outside the folder, then sends each asked one again with another subject.
    HostileImapServer server({.attack = Attack::UnaskedUids, .uids = {1, 2, 3, 4}});
    boost::asio::io_context io;
    ImapSession session = open_hostile(io, server);
    ASSERT_TRUE(test::run_async(io, search_uids(session, "INBOX")).ok());
    auto letters = test::run_async(io, fetch_batch(session, {2, 3}));
    ASSERT_TRUE(letters.ok()) << letters.error().text();
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (const auto& letter : *letters) got.emplace_back(letter.uid, letter.subject);
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::string>>{{2, "Letter 2"}, {3, "Letter 3"}}));
    EXPECT_TRUE(session.client().is_open());
}

}  // namespace
}  // namespace vrk::mail
