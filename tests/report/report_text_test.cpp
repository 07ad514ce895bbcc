// What a problem report is made of: the body's form, the crash time, the saved
// file's text, the masked end of the log and the system line.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "app/shell/log_tail.hpp"
#include "app/shell/problem_report.hpp"
#include "core/json/writer.hpp"
#include "platform/windows_version.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// Empty members and a zero time are kept, not dropped: zero becomes the start of 1970. The kind
// comes from the crash record and is not repeated inside the crash object. The two versions differ
// on purpose: 0.82.2 is the run that failed, 0.82.3 the one reporting.
TEST(ReportText, BodyMembersAreOrderedByName) {
    const shell::CrashInfo crash{.kind = "unclean", .version = "0.82.2", .at = 0, .thread = "", .message = ""};
    EXPECT_EQ(json::to_json_text(shell::report_body(" \tзависает\n", crash, "Debian GNU/Linux 12, Linux 6.1 (x86_64)",
                                                    "строка журнала")),
              R"({"app":"desktop","comment":"зависает","crash":{"at":"1970-01-01T00:00:00+00:00","message":"",)"
              R"("thread":"","version":"0.82.2"},"kind":"unclean","log":"строка журнала",)"
              R"j("os":"Debian GNU/Linux 12, Linux 6.1 (x86_64)","version":"0.82.3"})j");
}

TEST(ReportText, CrashTimeIsRfc3339InUtcWithinFourDigitYears) {
    const struct {
        std::int64_t at;
        const char* text;
    } cases[] = {
        {1797378005, "2026-12-15T23:40:05+00:00"},
        {0, "1970-01-01T00:00:00+00:00"},
        {-1, "1969-12-31T23:59:59+00:00"},
        {951782400, "2000-02-29T00:00:00+00:00"},
        {253402300799, "9999-12-31T23:59:59+00:00"},
        {253402300800, ""},
        {-62167219200, "0000-01-01T00:00:00+00:00"},
        {-62167219201, ""},
        {std::numeric_limits<std::int64_t>::max(), ""},
        {std::numeric_limits<std::int64_t>::min(), ""},
    };
    // The representable range is the years 0000 to 9999, and one second past either end gives an
    // empty text. The value -1 must land on the last second of 1969, so division has to round
    // down, not towards zero. The extreme 64-bit values check that the range is tested without
    // overflow.
    for (const auto& c : cases) EXPECT_EQ(shell::rfc3339_utc(c.at), c.text) << c.at;
}

TEST(ReportText, SavedFileReadsTopToBottomWithoutATrailingLineFeed) {
    // An empty comment keeps its own blank line under the heading, and a missing crash record is
    // shown as a dash, so the sections stay in the same places. The log text goes in unchanged and
    // nothing is added after it.
    const auto problem = shell::report_body("", std::nullopt, "Linux 6.1 (x86_64)", "a\nb");
    EXPECT_EQ(shell::report_file_text(problem, "15.12.2026 23:40"),
              "Ворна Кордант — отчёт о проблеме\n"
              "Версия: 0.82.3\n"
              "Система: Linux 6.1 (x86_64)\n"
              "Когда: 15.12.2026 23:40\n"
              "\n"
              "Комментарий:\n"
              "\n"
              "\n"
              "Сбой:\n"
              "—\n"
              "\n"
              "Журнал (конец):\n"
              "a\nb");

    const shell::CrashInfo crash{.kind = "crash", .version = "0.82.2", .at = 1797378005, .thread = "vrk",
                                 .message = "сбой \"A\""};
    // With an empty log the text stops right after the line feed of the last heading. The crash
    // object is printed with two-space indents and JSON escaping, so the quotes in the message
    // appear with backslashes.
    const auto crashed = shell::report_body("упало", crash, "", "");
    EXPECT_EQ(shell::report_file_text(crashed, "15.12.2026 23:41"),
              "Ворна Кордант — отчёт о сбое\n"
              "Версия: 0.82.3\n"
              "Система: \n"
              "Когда: 15.12.2026 23:41\n"
              "\n"
              "Комментарий:\n"
              "упало\n"
              "\n"
              "Сбой:\n"
              "{\n"
              "  \"at\": \"2026-12-15T23:40:05+00:00\",\n"
              "  \"message\": \"сбой \\\"A\\\"\",\n"
              "  \"thread\": \"vrk\",\n"
              "  \"version\": \"0.82.2\"\n"
              "}\n"
              "\n"
              "Журнал (конец):\n");

    // Members missing or of another type read as empty texts.
    EXPECT_TRUE(shell::report_file_text(json::Value::parse(R"({"kind":"unclean","os":5})"), "")
                    .starts_with("Ворна Кордант — отчёт о сбое\nВерсия: 0.82.3\nСистема: \n"));
}

// Each test writes vorna.log into its own folder and reads it back through read_log_tail, which is
// given the folder and adds the file name itself.
class LogTail : public ::testing::Test {
protected:
    void write_log(const std::string& text) { std::ofstream(temp / "vorna.log", std::ios::binary) << text; }
    std::string tail() { return shell::read_log_tail(temp.path()); }
    test::TempDir temp;
};

// Each line carries its own number, so a tail that starts at the wrong line cannot equal the
// expected one. The result holds whole lines and may pass the requested size by less than one
// line.
std::string numbered_lines(std::size_t bytes) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) text += "INFO строка " + std::to_string(n) + " журнала\n";
    return text;
}

TEST_F(LogTail, ASmallLogIsWholeAndALargeOneStartsAtALineOfItsLast400KiB) {
    const std::string small = numbered_lines(300 * 1024);
    write_log(small);
    EXPECT_EQ(tail(), small);

    const std::string large = numbered_lines(1024 * 1024);
    write_log(large);
    // The last kLogTailBytes begin here, which may be in the middle of a line or of a multi-byte
    // letter. The expected text therefore starts after the next line feed, and the cut line is
    // dropped whole. That is why the result is strictly shorter than the limit.
    const std::size_t start = large.size() - shell::kLogTailBytes;
    const std::string expected = large.substr(large.find('\n', start) + 1);
    EXPECT_EQ(tail(), expected);
    EXPECT_LT(expected.size(), shell::kLogTailBytes);

    // Exactly the size of the tail: read from offset 0, so kept whole.
    const std::string exact = large.substr(start);
    write_log(exact);
    EXPECT_EQ(tail(), exact);
}

// In JSON only the quoted value is replaced and the members after it survive. Keys match
// regardless of case, in Cyrillic too, and the Authorization value is hidden together with its
// scheme. The byte FF is not valid UTF-8 and becomes the replacement character U+FFFD, which keeps
// the log usable as JSON text.
TEST_F(LogTail, SecretsAreMaskedAndBrokenTextRepaired) {
    const struct {
        std::string line;
        std::string masked;
    } cases[] = {
        {R"({"access_token": "abcdefgh", "x": 1})", R"({"access_token": "•••", "x": 1})"},
        {"ПАРОЛЬ: qwerty", "ПАРОЛЬ: •••"},
        {"token=abc", "token=abc"},
        {"Authorization: Bearer eyJhbGciOi.abc", "Authorization: •••"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        write_log(c.line);
        EXPECT_EQ(tail(), c.masked) << c.line;
    }
}

TEST_F(LogTail, NoFolderOrNoFileGivesNothing) {
    EXPECT_EQ(shell::read_log_tail(std::nullopt), "");
    // Here the folder exists but no log was written to it, which reads the same as having no
    // folder at all.
    EXPECT_EQ(tail(), "");
}

TEST(SystemLine, DistributionKernelAndMachine) {
    const struct {
        const char* os_release;
        const char* line;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)"},
        {"# comment\nNAME='Alt Linux'\nVERSION=\"p10 \\\"Aronia\\\"\"\n", "Alt Linux p10 \"Aronia\", Linux 6.1.0-18-amd64 (x86_64)"},
        {"NAME=Arch\r\n", "Arch, Linux 6.1.0-18-amd64 (x86_64)"},
        {"", "Linux 6.1.0-18-amd64 (x86_64)"},
    };
    // PRETTY_NAME is preferred; without it NAME and VERSION are joined. Both kinds of quotes are
    // removed, escaped quotes are restored, and comments and a trailing carriage return are
    // ignored. With no distribution the line starts at the kernel, without a leading comma.
    for (const auto& c : cases)
        EXPECT_EQ(platform::os_line(c.os_release, "Linux", "6.1.0-18-amd64", "x86_64"), c.line) << c.os_release;
    // With all parts empty the result is empty too, without stray commas or brackets.
    EXPECT_EQ(platform::os_line("", "", "", ""), "");
    // This text depends on the machine that runs the test, so only its presence is checked.
    EXPECT_FALSE(platform::windows_version().empty());
}

}  // namespace
