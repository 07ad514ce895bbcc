// The reading commands over a mailbox synchronised from a real Dovecot: the
// letter list in pages, full-text search by word beginnings, opening a letter
// (read here at once, \Seen on the server after the gathering), finding a
// letter by its Message-ID however it is bracketed, and opening a thread.
#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "tests/letters/mailbox_app.hpp"

namespace vrk::test {
namespace {

// The tests share this one server mailbox, but each adds it to the application afresh. Flags that
// a test leaves on the server are therefore still there when the next one starts.
constexpr const char* kReader = "reader@example.org";
constexpr int kLetters = 250;

// gmtime_r and the literal +0000 belong together: the text is in UTC whatever the time zone of the
// machine. Letter 1 comes out as "Thu, 05 Mar 2026 00:01:00 +0000", which is 31 characters and
// fits the buffer.
std::string mail_date(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return text;
}

// Letter n (1…250) is dated n minutes after the start; the last three are one
// conversation.
std::vector<std::string> reader_letters() {
    std::vector<std::string> letters;
    for (int n = 1; n <= kLetters; ++n) {
        // Letters 248, 249 and 250 get the ids alpha-1, alpha-2 and alpha-3.
        const std::string id = n >= 248 ? "alpha-" + std::to_string(n - 247) + "@example.org"
                                        : "note-" + std::to_string(n) + "@example.org";
        // Each reply names just the letter before it: 249 refers to alpha-1 and 250 to alpha-2.
        // The last letter does not itself name the first one of the conversation.
        const std::string refs = n >= 249 ? "alpha-" + std::to_string(n - 248) + "@example.org" : "";
        letters.push_back(plain_letter(id, n >= 248 ? "Проект Альфа" : "Сводка " + std::to_string(n),
                                       "Квартальный отчёт по филиалу северо-запад, номер " + std::to_string(n) + ".",
                                       refs, mail_date(1'772'668'800 + n * 60)));
    }
    return letters;
}

// Keeps the order of the answer, which the thread test compares.
std::vector<std::int64_t> ids_of(const json::Value& list) {
    std::vector<std::int64_t> ids;
    for (const auto& item : list) ids.push_back(item.at("id").get<std::int64_t>());
    return ids;
}

class ReadingCommands : public MailboxApp {
protected:
    // Appending 250 letters is done once for the suite. They go in by number, so letter n has UID
    // n, and the tests reach it through id_of_uid(account, n).
    static void SetUpTestSuite() {
        MailboxApp::SetUpTestSuite();
        append_to_inbox(*server, kReader, kPassword, reader_letters());
    }

    // The marks must be cleared before the synchronisation; otherwise letters opened by an earlier
    // test would arrive already read and the checks for unread ones would fail.
    void SetUp() override {
        unmark_all_seen(*server, kReader, kPassword);
        account = add_mailbox(kReader);
        sync(account);
    }

    std::string account;
};

TEST_F(ReadingCommands, TheListComesInPagesOfAHundredNewestFirst) {
    const json::Value first = call("messages");
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first[0].at("subject"), "Проект Альфа");
    // Places 0 to 2 belong to the conversation, letters 250 to 248, so the first numbered summary
    // is 247.
    EXPECT_EQ(first[3].at("subject"), "Сводка 247");
    std::set<std::int64_t> every;
    std::size_t pages = 0;
    // The break comes before the increment, so the empty page at offset 300 is not counted.
    // Offsets 0, 100 and 200 give 100, 100 and 50 letters.
    for (std::int64_t offset = 0;; offset += 100, ++pages) {
        const json::Value page = call("messages", {{"accountId", account}, {"offset", offset}});
        if (page.empty()) break;
        for (auto id : ids_of(page)) every.insert(id);
        EXPECT_EQ(page.size(), offset < 200 ? 100u : 50u);
    }
    EXPECT_EQ(pages, 3u);
    // The pages add up to 250 letters, so 250 different ids mean that no letter came twice and
    // none was passed over.
    EXPECT_EQ(every.size(), static_cast<std::size_t>(kLetters));
    // A limit of -1 lifts the page size and brings the whole mailbox in one answer.
    EXPECT_EQ(call("messages", {{"limit", -1}}).size(), static_cast<std::size_t>(kLetters));
    EXPECT_EQ(call("messages", {{"accountId", "custom:nobody@example.org"}}), json::Value::array());
}

TEST_F(ReadingCommands, SearchMatchesWordBeginningsAndStopsAtFifty) {
    struct Case {
        const char* query;
        std::size_t found;
    };
    const std::vector<Case> cases = {
        {"квартал", 50},           // every letter matches: the answer is cut
        {"северо-зап", 50},        // two terms, both word beginnings
        {"северо-восток", 0},      // the second term matches nothing
        {"Сводка 7", 11},          // 7 and 70–79; "170" does not begin with 7
        {"  ", 0},
        {"-@.", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(call("search", {{"query", c.query}}).size(), c.found) << c.query;
    // The count alone would not show which letters were found, so the subjects are checked too.
    for (const auto& letter : call("search", {{"query", "Сводка 7"}}))
        EXPECT_TRUE(letter.at("subject").get<std::string>().starts_with("Сводка 7")) << letter.at("subject");
}

TEST_F(ReadingCommands, OpeningALetterMarksItReadHereAndOnTheServer) {
    const std::int64_t tenth = id_of_uid(account, 10);
    // Letter 11 is opened with peek and must stay unread. The later check that the server holds
    // \Seen for UID 10 alone covers this letter as well.
    const json::Value peeked = call("message", {{"id", id_of_uid(account, 11)}, {"peek", true}});
    EXPECT_EQ(peeked.at("seen"), false);

    const json::Value opened = call("message", {{"id", tenth}});
    EXPECT_EQ(opened.at("id"), tenth);
    EXPECT_EQ(opened.at("seen"), true);
    EXPECT_EQ(opened.at("threadUnread"), 0);
    EXPECT_EQ(opened.at("messageId"), "note-10@example.org");
    EXPECT_EQ(seen_uids(*server, kReader, kPassword), std::vector<std::uint32_t>{}) << "not before the gathering";

    run_one_pass();
    EXPECT_EQ(seen_uids(*server, kReader, kPassword), std::vector<std::uint32_t>{10});
    ASSERT_FALSE(gathers_asked_so_far().empty());
    // Opening the letter asked for a gathering one second away; the test runs the pass itself and
    // does not wait for it.
    EXPECT_EQ(gathers_asked_so_far().front(), std::chrono::seconds(1));

    const auto missing = app.call_and_wait("message", {{"id", 999999}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json, R"("не найдено: письмо 999999")");
}

TEST_F(ReadingCommands, AMessageIdFindsItsLetterHoweverItIsBracketed) {
    const json::Value found = call("message_by_mid", {{"mid", "alpha-1@example.org"}});
    // This has to be an assertion: if the plain id found nothing, the bracketed forms could answer
    // null too and the comparisons below would pass.
    ASSERT_TRUE(found.is_number_integer());
    EXPECT_EQ(found, id_of_uid(account, 248));
    for (const char* written : {"<alpha-1@example.org>", "<<alpha-1@example.org>>", "  <alpha-1@example.org> "})
        EXPECT_EQ(call("message_by_mid", {{"mid", written}}), found) << written;
    for (const char* nothing : {"<>", "  ", "<<>>", "missing@example.org"})
        EXPECT_TRUE(call("message_by_mid", {{"mid", nothing}}).is_null()) << nothing;
}

TEST_F(ReadingCommands, OpeningAThreadMarksEveryUnreadLetterOfIt) {
    // The key is read with peek, since an ordinary opening would mark letter 250 and spoil the
    // check that the three are still unread.
    const std::string key = call("message", {{"id", id_of_uid(account, 250)}, {"peek", true}}).at("threadKey");
    ASSERT_FALSE(key.empty());
    const json::Value peeked = call("thread", {{"accountId", account}, {"key", key}, {"peek", true}});
    ASSERT_EQ(peeked.size(), 3u);
    for (const auto& letter : peeked) EXPECT_EQ(letter.at("seen"), false);

    const json::Value opened = call("thread", {{"accountId", account}, {"key", key}});
    ASSERT_EQ(opened.size(), 3u);
    // A thread comes oldest first, the reverse of the letter list.
    EXPECT_EQ(ids_of(opened), (std::vector<std::int64_t>{id_of_uid(account, 248), id_of_uid(account, 249),
                                                         id_of_uid(account, 250)}));
    for (const auto& letter : opened) EXPECT_EQ(letter.at("seen"), true);

    run_one_pass();
    EXPECT_EQ(seen_uids(*server, kReader, kPassword), (std::vector<std::uint32_t>{248, 249, 250}));
    EXPECT_EQ(call("thread", {{"accountId", account}, {"key", "no such thread"}}), json::Value::array());
}

}  // namespace
}  // namespace vrk::test
