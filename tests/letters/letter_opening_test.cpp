// Attachments and whole letters against a real Dovecot: a letter's source
// crosses the network once and then serves every later use, even when the
// server is gone; saving never replaces a file in Downloads; what the desktop
// would run is shown in its folder and never opened; and a letter that takes
// the id of a deleted one gets its own source, not the deleted one's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/letters/letters_fixture.hpp"
#include "tests/support/dovecot_mailbox.hpp"

namespace vrk::test {
namespace {

namespace fs = std::filesystem;

std::string letter(const std::string& message_id, std::vector<LetterFile> files) {
    return letter_of({.message_id = message_id, .subject = "Вложения", .body = "См. вложения.",
                      .from = "Robot <robot@service.example>", .files = std::move(files)});
}

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which differs from every content expected here.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An answer that is not a JSON string, such as an error, comes back in brackets. It then cannot
// equal an expected path, and the failed check shows what was answered.
std::string path_of(const std::string& answer) {
    auto value = json::parse_strict(answer);
    return value.ok() && value->is_string() ? value->get<std::string>() : "(" + answer + ")";
}

// Any one of the three execute bits is enough. A file that cannot be examined counts as not
// executable.
bool executable(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

class AttachmentsOnDovecot : public LettersOnDovecot {
  protected:
    // Only builds the command's arguments. The index counts the attachments from 0, and save
    // chooses between Downloads and the application's own folder.
    json::Value open(std::int64_t id, int index, bool save) {
        return {{"id", id}, {"index", index}, {"save", save}};
    }
};

TEST_F(AttachmentsOnDovecot, TheSourceIsFetchedOnceAndWhatWouldRunIsOnlyShown) {
    // Three kinds of file: index 0 is an ordinary document, index 1 a launcher that the desktop
    // would run, and index 2 has a name made of dots only, which cannot serve as a file name.
    append("INBOX", letter("files-1@example.org",
                           {{"report.pdf", "application/pdf", "%PDF-1.4 отчёт"},
                            {"Счёт.desktop", "application/octet-stream",
                             "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n"},
                            {"...", "text/plain", "без имени"}}));
    sync();
    const auto id = letter_id("files-1@example.org");
    const int synced = sign_ins;

    const auto downloads = temp.path() / "Downloads";
    EXPECT_EQ(path_of(answer("open_attachment", open(id, 0, true))),
              (downloads / "report.pdf").string());
    EXPECT_EQ(sign_ins, synced + 1);
    // The second save finds the source kept: no sign-in, no connection.
    const ServerOutOfReach away;
    // The first copy keeps its name and the second gets a number before the extension, report
    // (1).pdf.
    EXPECT_EQ(path_of(answer("open_attachment", open(id, 0, true))),
              (downloads / "report (1).pdf").string());
    EXPECT_EQ(read_file(downloads / "report (1).pdf"), "%PDF-1.4 отчёт");

    // Without save the file goes to the attachments folder under local instead of Downloads, and
    // keeps its own name.
    const fs::path opened = path_of(answer("open_attachment", open(id, 0, false)));
    EXPECT_EQ(opened.filename(), "report.pdf");
    EXPECT_TRUE(opened.string().starts_with((temp.path() / "local" / "attachments").string()))
        << opened;
    // Opening again writes the same file over its copy.
    EXPECT_EQ(path_of(answer("open_attachment", open(id, 0, false))), opened.string());

    // Asked for with save off, as the document above was, yet the launcher is only shown in its
    // folder. Its file must also lack execute permission, so a click there does not start it as a
    // program.
    const fs::path launcher = path_of(answer("open_attachment", open(id, 1, false)));
    EXPECT_EQ(launcher.filename(), "Счёт.desktop");
    EXPECT_FALSE(executable(launcher));
    // The replacement name counts from 1, so index 2 becomes вложение-3.
    const fs::path unnamed = path_of(answer("open_attachment", open(id, 2, false)));
    EXPECT_EQ(unnamed.filename(), "вложение-3");
    // With three attachments the last index is 2, so 3 is the first one out of range.
    EXPECT_EQ(answer("open_attachment", open(id, 3, false)), "error: не найдено: вложение");

    // The order and the number of calls both matter. The two saves are shown, the document is
    // opened twice at the same path, and the refused index 3 leaves no call at all.
    EXPECT_EQ(desktop_calls(), (std::vector<DesktopCall>{{"show", downloads / "report.pdf"},
                                                         {"show", downloads / "report (1).pdf"},
                                                         {"open", opened},
                                                         {"open", opened},
                                                         {"show", launcher},
                                                         {"open", unnamed}}));
    EXPECT_EQ(sign_ins, synced + 1);
}

TEST_F(AttachmentsOnDovecot, ALetterTakingADeletedLettersIdIsServedItsOwnSource) {
    append("INBOX",
           letter("deleted@example.org", {{"report.pdf", "application/pdf", "удалённое письмо"}}));
    sync();
    const auto deleted = letter_id("deleted@example.org");
    EXPECT_EQ(read_file(path_of(answer("open_attachment", open(deleted, 0, true)))),
              "удалённое письмо");

    // The letter goes from the server and the store; SQLite gives its id, the
    // newest, to the next letter stored.
    const auto uid = std::to_string(
        *state->store().lock()->query_row("SELECT uid FROM messages WHERE id = ?1", {deleted},
                                          [](const store::Row& r) { return r.integer(0); }));
    // The letter has to leave the server as well, or the next synchronisation would store it
    // again. UID EXPUNGE removes just this uid, which was read from the row before the row is
    // deleted.
    imap("expunge",
         {mail::imap::Command("SELECT").string("INBOX"),
          mail::imap::Command("UID STORE").atom(uid).atom("+FLAGS.SILENT").atom("(\\Deleted)"),
          mail::imap::Command("UID EXPUNGE").atom(uid)});
    // Deleting the row with plain SQL leaves the kept source on disk, which is the state this test
    // needs: an old copy waiting under an id that is about to be used again.
    ASSERT_TRUE(
        state->store().lock()->execute("DELETE FROM messages WHERE id = ?1", {deleted}).ok());
    append("INBOX",
           letter("next@example.org", {{"invoice.pdf", "application/pdf", "своё письмо"}}));
    sync();
    const auto next = letter_id("next@example.org");
    // The rest of the test depends on the id being reused. With a fresh id the old copy could not
    // be mistaken for the new letter's, and the checks would prove nothing.
    ASSERT_EQ(next, deleted);
    const int fetched = sign_ins;

    const fs::path saved = path_of(answer("open_attachment", open(next, 0, true)));
    EXPECT_EQ(saved.filename(), "invoice.pdf");
    EXPECT_EQ(read_file(saved), "своё письмо");
    EXPECT_EQ(sign_ins, fetched + 1)
        << "fetched from the server, not taken from the deleted letter's copy";

    // The deleted letter's kept files go with it.
    auto pruned = runtime.block_on(letters::prune_letter_files(app, *state));
    ASSERT_TRUE(pruned.ok()) << pruned.error().text();
    // Only the deleted letter's copy is removed. The new letter has the same id but keeps its own,
    // as the save with the server out of reach shows next.
    EXPECT_EQ(*pruned, 1u);
    {
        const ServerOutOfReach away;
        EXPECT_EQ(read_file(path_of(answer("open_attachment", open(next, 0, true)))),
                  "своё письмо");
    }

    // A removed mailbox leaves no kept source behind.
    ASSERT_TRUE(runtime.block_on(letters::forget_mailbox_files(app, kAccount)).ok());
    // Counts regular files anywhere under local, so empty folders may remain but no file may.
    std::size_t left = 0;
    for (auto& entry : fs::recursive_directory_iterator(temp.path() / "local"))
        if (entry.is_regular_file()) ++left;
    EXPECT_EQ(left, 0u);
}

TEST_F(AttachmentsOnDovecot, APartlyStoredLetterIsLoadedWholeOnce) {
    // At 300 KiB the file is over the 192 KiB limit even before base64 makes it longer. The fill
    // steps through the alphabet by 7, giving a, h, o, v, c and so on. As 7 and 26 share no
    // factor, all 26 letters appear before it repeats.
    std::string big(300 * 1024, 'x');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7 % 26);
    append("INBOX", letter("big@example.org", {{"big.bin", "application/octet-stream", big}}));
    sync();
    const auto id = letter_id("big@example.org");
    // Queries the store on each call, so the same check can be made before and after the load.
    auto stored_whole = [&] {
        return *state->store().lock()->query_row("SELECT full_loaded FROM messages WHERE id = ?1",
                                                 {id},
                                                 [](const store::Row& r) { return r.flag(0); });
    };
    ASSERT_FALSE(stored_whole()) << "the synchronisation takes the first 192 KiB only";
    const int synced = sign_ins;

    // The full reply is kept, because the second load must return exactly the same text.
    const std::string whole = answer("load_full", {{"id", id}});
    auto detail = json::parse_strict(whole);
    ASSERT_TRUE(detail.ok()) << whole;
    EXPECT_EQ((*detail)["fullLoaded"], true);
    ASSERT_EQ((*detail)["attachments"].size(), 1u);
    EXPECT_EQ((*detail)["attachments"][0]["name"], "big.bin");
    // The size is that of the decoded file, 307200 bytes, not of its longer base64 form.
    EXPECT_EQ((*detail)["attachments"][0]["size"], big.size());
    EXPECT_TRUE(stored_whole());
    EXPECT_EQ(sign_ins, synced + 1);

    const ServerOutOfReach away;
    // With the server out of reach, an identical reply can only come from what the first load
    // stored.
    EXPECT_EQ(answer("load_full", {{"id", id}}), whole);
    EXPECT_EQ(sign_ins, synced + 1);
    // The server is still out of reach here, yet the error says that the letter was not found, so
    // an unknown id is refused without needing a connection.
    EXPECT_EQ(answer("load_full", {{"id", 404}}), "error: не найдено: письмо 404");
}

}  // namespace
}  // namespace vrk::test
