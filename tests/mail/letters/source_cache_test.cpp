// The kept sources of letters: found by the letter's place on the server, never
// by its row id (which SQLite gives again after the newest letter is deleted),
// refused when their Message-ID is not the letter's, and removed with their
// letter or their mailbox.
#include "core/mail/letters/source_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::mail {
namespace {

namespace fs = std::filesystem;

// The header block ends at the blank line. The id stands in angle brackets here while the rows
// hold it bare, so a source matches its row only once the brackets are taken off.
std::string source(const std::string& message_id, const std::string& body) {
    return "From: a@corp.ru\r\nMessage-ID: <" + message_id + ">\r\nSubject: x\r\n\r\n" + body +
           "\r\n";
}

class SourceCacheTest : public ::testing::Test {
  protected:
    // Reads the row afresh on each call, so after a DELETE or UPDATE the result follows the store
    // as it is now. A failed lookup is recorded and yields an empty identity, which lets the test
    // run on.
    LetterIdentity identity(std::int64_t id) {
        auto letter = letter_identity(mail.store(), id);
        EXPECT_TRUE(letter.ok()) << letter.error().text();
        return letter.ok() ? *letter : LetterIdentity{};
    }
    // ASSERT_TRUE returns from this helper alone: the calling test is marked failed but continues.
    void keep(std::int64_t id, const std::string& text) {
        auto kept = cache.keep(identity(id), text);
        ASSERT_TRUE(kept.ok()) << kept.error().text();
    }
    // Counts regular files and not folders, so an empty folder left behind adds nothing. With the
    // error code, a folder that cannot be opened counts as 0 instead of throwing.
    std::size_t files_under(const fs::path& folder) {
        std::size_t n = 0;
        std::error_code error;
        for (auto& entry : fs::recursive_directory_iterator(folder, error))
            if (entry.is_regular_file()) ++n;
        return n;
    }

    test::MailStore mail;
    test::TempDir local;
    // Must stay below local: members are initialised in declaration order, and this one reads
    // local.path().
    SourceCache cache{local.path()};
};

TEST_F(SourceCacheTest, TheNextLetterToTakeADeletedLettersIdFindsNoSourceButItsOwn) {
    mail.add({.message_id = "older@corp.ru"});
    const auto newest = mail.add({.uid = 7, .message_id = "deleted@corp.ru"});
    keep(newest, source("deleted@corp.ru", "удалённое письмо"));
    // Taken before the DELETE, since the row can no longer be looked up afterwards; the paths
    // compared at the end need it.
    const LetterIdentity deleted = identity(newest);

    mail.exec("DELETE FROM messages WHERE id = " + std::to_string(newest));
    // Repeats uid 7 as well as the row id, so of the letter's place only the folder differs from
    // the deleted one.
    const auto next = mail.add({.role = "archive", .uid = 7, .message_id = "next@corp.ru"});
    ASSERT_EQ(next, newest) << "SQLite gives the newest deleted id again";

    EXPECT_EQ(cache.cached(identity(next)), std::nullopt);
    keep(next, source("next@corp.ru", "своё письмо"));
    EXPECT_EQ(cache.cached(identity(next)), source("next@corp.ru", "своё письмо"));
    EXPECT_NE(cache.source_file(identity(next)), cache.source_file(deleted));
    EXPECT_NE(cache.attachments_folder(identity(next)), cache.attachments_folder(deleted));
}

TEST_F(SourceCacheTest, AKeptSourceOfAnotherLetterIsRefusedAndRemoved) {
    const auto id = mail.add({.message_id = "own@corp.ru"});
    const LetterIdentity letter = identity(id);
    // Written by hand where this letter's copy belongs: another letter's bytes.
    ASSERT_TRUE(cache.keep(letter, source("stranger@corp.ru", "чужое")).ok());
    // keep stored the stranger's bytes without complaint, so it is this read that compares the ids
    // and deletes the file. The check that the file is gone has to come after it.
    EXPECT_EQ(cache.cached(letter), std::nullopt);
    EXPECT_FALSE(fs::exists(cache.source_file(letter)));
}

// The header's name matches in any case, but the id is compared exactly, so A@X is not a@x. A row
// without an id agrees with a source whose header is absent or blank; an id on one side alone is a
// mismatch.
TEST(SourceIsLetter, ComparesTheLastMessageIdOfTheHeaderBlockWithTheRow) {
    struct Case {
        const char* source;
        std::optional<std::string> row;
        bool same;
    } cases[] = {
        {"Message-ID: <a@x>\r\n\r\nbody", "a@x", true},
        {"message-id:   <a@x>  \r\n\r\n", "a@x", true},
        {"Message-ID:\r\n <a@x>\r\nSubject: s\r\n\r\n", "a@x", true},  // folded
        {"Message-ID: a@x\n\nbody", "a@x", true},  // without brackets, bare line ends
        {"Message-ID: <old@x>\r\nMessage-ID: <a@x>\r\n\r\n", "a@x", true},
        {"Message-ID: <a@x>\r\n\r\nMessage-ID: <b@x>\r\n", "a@x", true},  // the body says nothing
        {"Subject: none\r\n\r\n", std::nullopt, true},
        {"Message-ID:   \r\n\r\n", std::nullopt, true},
        {"Subject: none\r\n\r\n", "a@x", false},
        {"Message-ID: <b@x>\r\n\r\n", "a@x", false},
        {"Message-ID: <a@x>\r\n\r\n", std::nullopt, false},
        {"Message-ID: <A@X>\r\n\r\n", "a@x", false},
    };
    for (const auto& c : cases) {
        LetterIdentity letter;
        letter.message_id = c.row;
        EXPECT_EQ(source_is_letter(c.source, letter), c.same) << c.source;
    }
}

TEST_F(SourceCacheTest, PruningKeepsOnlyWhatTheStoreStillHoldsWhereItWasKept) {
    const auto stays = mail.add({.message_id = "stays@corp.ru"});
    const auto deleted = mail.add({.message_id = "deleted@corp.ru"});
    const auto moved = mail.add({.message_id = "moved@corp.ru"});
    // Alone in "sent", so the new uid_validity set below reaches this letter and leaves the others
    // where they were.
    const auto reset = mail.add({.role = "sent", .message_id = "reset@corp.ru"});
    for (auto id : {stays, deleted, moved, reset}) {
        keep(id, source(identity(id).message_id.value_or(""), "текст"));
        const auto opened = cache.attachments_folder(identity(id));
        fs::create_directories(opened);
        std::ofstream(opened / "report.pdf") << "%PDF";
    }
    // The cache of earlier versions, named by row id.
    std::ofstream(local.path() / kSourceCacheFolder / "1.eml") << source("stays@corp.ru", "старое");
    // An old attachment folder counts as one pruned entry, whatever number of files it holds.
    fs::create_directories(local.path() / kOpenedAttachmentsFolder / "1");
    std::ofstream(local.path() / kOpenedAttachmentsFolder / "1" / "report.pdf") << "%PDF";

    mail.exec("DELETE FROM messages WHERE id = " + std::to_string(deleted));
    // Moved in the store alone, and a folder the server renumbered.
    mail.exec("UPDATE messages SET uid = -id WHERE id = " + std::to_string(moved));
    // The row and its uid stay, but the server's numbering is part of the letter's place, so what
    // was kept under the former value no longer belongs to a stored letter.
    mail.exec("UPDATE mailboxes SET uid_validity = 99 WHERE role = 'sent'");

    auto pruned = cache.prune(mail.store());
    ASSERT_TRUE(pruned.ok()) << pruned.error().text();
    // A source and an attachment folder for each of three letters, and the two old entries.
    EXPECT_EQ(*pruned, 3u * 2u + 2u);
    // The old 1.eml carries this same Message-ID with another body, so getting "текст" back shows
    // that the copy kept by place was read.
    EXPECT_EQ(cache.cached(identity(stays)), source("stays@corp.ru", "текст"));
    EXPECT_TRUE(fs::exists(cache.attachments_folder(identity(stays)) / "report.pdf"));
    // What remains is the source and report.pdf of the one letter that stayed.
    EXPECT_EQ(files_under(local.path()), 2u);
}

TEST_F(SourceCacheTest, ForgettingAMailboxRemovesItsFilesAndNoOthers) {
    const auto gone = mail.add({.account = "gone", .message_id = "g@corp.ru"});
    const auto other = mail.add({.account = "other", .message_id = "o@corp.ru"});
    for (auto id : {gone, other}) {
        keep(id, source(identity(id).message_id.value_or(""), "текст"));
        fs::create_directories(cache.attachments_folder(identity(id)));
        std::ofstream(cache.attachments_folder(identity(id)) / "a.txt") << "a";
    }
    // Removes files only. The rows of "gone" are still in the store, which is why identity(gone)
    // can be asked for its paths below.
    ASSERT_TRUE(cache.forget_account("gone").ok());
    EXPECT_FALSE(fs::exists(cache.source_file(identity(gone))));
    EXPECT_FALSE(fs::exists(cache.attachments_folder(identity(gone))));
    EXPECT_TRUE(cache.cached(identity(other)).has_value());
    // The other mailbox's source and its a.txt.
    EXPECT_EQ(files_under(local.path()), 2u);
    // An account with nothing kept is a success, so forgetting needs no check beforehand.
    ASSERT_TRUE(cache.forget_account("never-there").ok());
}

TEST_F(SourceCacheTest, ALetterOnlyInTheStoreHasNoIdentity) {
    // A negative uid marks a letter without a place on the server, so there is nothing to name its
    // files by. The row exists, yet the lookup fails just as it does for the absent id 404 below.
    const auto local_only = mail.add({.uid = -3, .message_id = "l@corp.ru"});
    auto letter = letter_identity(mail.store(), local_only);
    ASSERT_FALSE(letter.ok());
    EXPECT_EQ(letter.error().kind(), CoreError::Kind::Storage);
    auto missing = letter_identity(mail.store(), 404);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "хранилище: Query returned no rows");
}

}  // namespace
}  // namespace vrk::mail
