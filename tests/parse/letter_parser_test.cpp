/*
 * Feeds raw letter bytes to parse_letter and extract_attachments and compares the returned fields,
 * attachments and errors with fixed expectations. Short letters are written inline with bare line
 * feeds and pass through crlf to get the line ends of real mail; longer ones come from fixtures.
 * Most checks go through parse, which turns a refusal into a test failure, while tests that expect
 * or tolerate refusal call parse_letter directly. Attachments are read by both entry points, and
 * their results must agree in order, name and type. The later tests cover damaged input, extreme
 * nesting and parallel use.
 */
#include "core/mail/parse/letter_parser.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"
#include "tests/parse/fixture_file.hpp"

namespace vrk::mail {
namespace {

// Handed in as the date to use when a letter has no readable Date header. It differs from the
// dates written in the test letters, so finding it in a result shows that the fallback was taken.
constexpr std::int64_t kFallbackDate = 1'700'000'000;

// Puts a carriage return before every line feed, so "a\nb" becomes "a\r\nb". It doesn't look at
// the preceding character: text that already has CRLF would come out as "\r\r\n", so pass only
// text with bare line feeds.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Parses a letter that is expected to be accepted, as unseen and fully loaded, with its real byte
// count as the size. A refusal is recorded without ending the test, and an empty ParsedLetter
// comes back so that the caller can go on comparing fields.
ParsedLetter parse(std::string_view raw, std::uint32_t uid = 1) {
    auto parsed = parse_letter(uid, raw, false, kFallbackDate, static_cast<std::int64_t>(raw.size()), true);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().text());
    return parsed.ok() ? std::move(parsed).value() : ParsedLetter{};
}

// The arguments differ from those of the parse helper (uid 42, seen, size 9000, not fully loaded),
// which shows that these four values are carried into the result as given. The size in particular
// is the passed number, not a count of the bytes.
TEST(ParseLetter, ReadsSenderRecipientsReferencesAndDate) {
    const std::string raw = test::parse_fixture("reply_to_group.eml");
    auto parsed = parse_letter(42, raw, true, kFallbackDate, 9000, false);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->uid, 42u);
    EXPECT_EQ(parsed->from_name, "Иван Петров");
    EXPECT_EQ(parsed->from_addr, "Ivan.Petrov@Example.ru");
    EXPECT_EQ(parsed->to_addrs, "anna@example.ru, boris@example.ru");
    EXPECT_EQ(parsed->cc_addrs, "vera@example.ru");
    EXPECT_EQ(parsed->refs, (std::vector<std::string>{"x@example.ru", "w@example.ru", "x@example.ru"}));
    // Placeholder for a letter without a Subject header. A Subject that is present but empty gives
    // an empty string instead, as the first case of HeaderEdgeCases demands.
    EXPECT_EQ(parsed->subject, "(без темы)");
    EXPECT_EQ(parsed->message_id, "reply-1@example.ru");
    EXPECT_EQ(parsed->date, 1'751'353'200);  // 1 July 2025, 07:00 UTC
    EXPECT_EQ(parsed->body_text, "Добрый день! Договор пришлю завтра.\r\n");
    EXPECT_FALSE(parsed->body_html.has_value());
    EXPECT_FALSE(parsed->ics.has_value());
    EXPECT_TRUE(parsed->attachments.empty());
    EXPECT_EQ(parsed->letter_class, "person");
    EXPECT_EQ(parsed->size, 9000);
    EXPECT_TRUE(parsed->seen);
    EXPECT_FALSE(parsed->full_loaded);
}

// Each case supplies header lines only. The fields it doesn't mention are still compared, so a
// letter without From must give an empty name and address, and one without Date must give the
// fallback.
TEST(ParseLetter, HeaderEdgeCases) {
    struct Case {
        const char* what;
        const char* headers;
        const char* subject;
        const char* from_name;
        const char* from_addr;
        std::vector<std::string> refs;
        std::int64_t date;
    };
    // In the zone case 10:00 at -0300 is 13:00 UTC, which is 1'751'374'800; subtracting the offset
    // the wrong way would give 07:00 UTC, or 1'751'353'200. The group sender has an empty member
    // before the comma, and the first real address after it must be found.
    const Case cases[] = {
        {"empty subject stays empty", "From: a@x.ru\nSubject:\n", "", "a@x.ru", "a@x.ru", {}, kFallbackDate},
        {"bare sender address is its name", "From: a@x.ru\nSubject: Тема\n", "Тема", "a@x.ru", "a@x.ru", {},
         kFallbackDate},
        {"no From leaves the sender empty", "Subject: s\n", "s", "", "", {}, kFallbackDate},
        {"the last Subject counts", "Subject: first\nSubject: second\n", "second", "", "", {}, kFallbackDate},
        {"a repeated reference is kept once", "In-Reply-To: <x@m>\nReferences: <x@m>\n", "(без темы)", "", "",
         {"x@m"}, kFallbackDate},
        {"encoded subject in koi8-r", "Subject: =?koi8-r?B?8NLJ18XU?=\n", "Привет", "", "", {}, kFallbackDate},
        {"first address of a group sender", "From: Robots: , Bot <bot@x.ru>;\n", "(без темы)", "Bot", "bot@x.ru", {},
         kFallbackDate},
        {"zone west of UTC adds hours", "Date: Tue, 1 Jul 2025 10:00:00 -0300\n", "(без темы)", "", "", {},
         1'751'374'800},
        {"unreadable date falls back", "Date: когда-нибудь\n", "(без темы)", "", "", {}, kFallbackDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The headers end with a line feed, so the one added here makes the empty line that
        // separates them from the body. It is joined before crlf runs and so gets its carriage
        // return too.
        const ParsedLetter parsed = parse(crlf(std::string(c.headers) + "\nbody\n"));
        EXPECT_EQ(parsed.subject, c.subject);
        EXPECT_EQ(parsed.from_name, c.from_name);
        EXPECT_EQ(parsed.from_addr, c.from_addr);
        EXPECT_EQ(parsed.refs, c.refs);
        EXPECT_EQ(parsed.date, c.date);
    }
}

TEST(ParseLetter, BodiesFollowTheAlternatives) {
    struct Case {
        const char* what;
        const char* letter;
        const char* body_text;
        // No value means that the letter has no HTML body, which is a different result from an
        // empty one.
        std::optional<std::string> body_html;
    };
    // A part followed by a boundary loses its last line break, because MIME counts that break as
    // part of the delimiter: "plain" has none, while the undivided letter keeps "only text\r\n".
    // In the last case the plain part is escaped for the HTML body, "a < b" becoming "a &lt; b".
    // The pieces are joined by an empty line in the text body and by "<br>\n" in the HTML body.
    const Case cases[] = {
        {"text and HTML alternatives give both bodies",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\nplain\n--b\n"
         "Content-Type: text/html\n\n<p>rich</p>\n--b--\n",
         "plain", "<p>rich</p>"},
        {"plain text only has no HTML body", "Content-Type: text/plain\n\nonly text\n", "only text\r\n",
         std::nullopt},
        {"HTML only gives its text as the text body",
         "Content-Type: text/html\n\n<html><head><style>p{}</style></head><body><p>Один&nbsp;&amp; два</p>"
         "<p>три<br>четыре</p></body></html>\n",
         "Один & два\nтри\nчетыре",
         "<html><head><style>p{}</style></head><body><p>Один&nbsp;&amp; два</p><p>три<br>четыре</p></body>"
         "</html>\r\n"},
        {"a text-only alternative is lent to the HTML body as HTML, and the later HTML part joins both bodies",
         "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/alternative; boundary=b\n\n"
         "--b\nContent-Type: text/plain\n\na < b\n--b--\n--m\nContent-Type: text/html\n\n<i>x</i>\n--m--\n",
         "a < b\n\nx", "a &lt; b<br>\n<i>x</i>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedLetter parsed = parse(crlf(std::string("From: a@x.ru\n") + c.letter));
        EXPECT_EQ(parsed.body_text, c.body_text);
        EXPECT_EQ(parsed.body_html, c.body_html);
    }
}

// Byte i is i * 7 cut to eight bits, so index 37 gives 259 - 256 = 3. As 7 is odd, each run of 256
// bytes holds every byte value once. The content depends on the length alone, which lets a test
// rebuild the same image for its comparison.
std::string test_image(std::size_t bytes) {
    std::string image(bytes, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    return image;
}

// Builds an HTML letter and one base64 image with the Content-ID "pic". Each count of references
// adds two img tags, one with double and one with single quotes, so 10 gives twenty uses of the
// image.
std::string letter_with_inline_image(std::size_t image_bytes, int references = 1) {
    std::string html;
    for (int i = 0; i < references; ++i) html += "<img src=\"cid:pic\"><img src='cid:pic'>";
    const std::string encoded = text::base64_encode(test_image(image_bytes));
    std::string wrapped;
    // Base64 in MIME is limited to 76 characters a line. The last piece may be shorter, since
    // substr stops at the end of the string.
    for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
    // The wrapped image already has CRLF line ends, so it is added between two crlf calls and not
    // passed through them, which would double its carriage returns.
    return crlf(
               "From: a@x.ru\nContent-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n" + html +
               "\n--r\nContent-Type: image/jpeg\nContent-ID: <pic>\nContent-Transfer-Encoding: base64\n\n") +
           wrapped + crlf("--r--\n");
}

// Checks both sides of the size limit with 10 KiB and 4 MiB, then the bound on the total. Above
// the limit the cid: addresses must stay exactly as they were written, in both quote styles.
TEST(ParseLetter, EmbedsInlineImagesUpToThreeMegabytes) {
    const ParsedLetter with_small = parse(letter_with_inline_image(10 * 1024));
    ASSERT_TRUE(with_small.body_html.has_value());
    const std::string data_url = "data:image/jpeg;base64," + text::base64_encode(test_image(10 * 1024));
    // Compared with == inside EXPECT_TRUE so that a failure prints 200 characters. EXPECT_EQ would
    // print both strings, each with two copies of 13,656 base64 characters.
    EXPECT_TRUE(*with_small.body_html == "<img src=\"" + data_url + "\"><img src='" + data_url + "'>")
        << with_small.body_html->substr(0, 200);

    const ParsedLetter with_large = parse(letter_with_inline_image(4 * 1024 * 1024));
    ASSERT_TRUE(with_large.body_html.has_value());
    EXPECT_EQ(*with_large.body_html, "<img src=\"cid:pic\"><img src='cid:pic'>");

    // One image named over and over does not grow the HTML without bound.
    const ParsedLetter repeated = parse(letter_with_inline_image(2 * 1024 * 1024, 10));
    ASSERT_TRUE(repeated.body_html.has_value());
    // 2 MiB become about 2.7 million base64 characters, so twenty copies would need some 56
    // million, well over the bound of 33,554,432. The two checks below demand a mix: some uses are
    // embedded and the rest keep their cid: address.
    EXPECT_LE(repeated.body_html->size(), 32u * 1024 * 1024);
    EXPECT_NE(repeated.body_html->find("data:image/jpeg;base64,"), std::string::npos);
    EXPECT_NE(repeated.body_html->find("cid:pic"), std::string::npos);

    // A Content-ID that begins another one replaces only its own address.
    const ParsedLetter fixture = parse(test::parse_fixture("related_with_attachments.eml"));
    ASSERT_TRUE(fixture.body_html.has_value());
    EXPECT_NE(fixture.body_html->find("<img src=\"data:image/png;base64,AAECAwQF"), std::string::npos);
    EXPECT_NE(fixture.body_html->find("<img src=\"cid:logo@example.big\">"), std::string::npos);
}

// Awkward but real MIME that used to lose text: every inline text part of a
// multipart/mixed reaches the bodies, "text" alone is text/plain, headers that
// run into the text end at its first line, and a digest holds letters.
TEST(ParseLetter, KeepsTheTextOfAwkwardLetters) {
    struct Case {
        const char* fixture;
        std::string body_text;
        std::optional<std::string> body_html;
        std::vector<std::string> attachments;  // "name mime"
    };
    // In the mixed letter the plain parts also appear in the HTML body and the HTML part gives its
    // text to the text body, so neither body lacks a part. An attachment without a name is listed
    // as "вложение". The digest has no text of its own, and its two letters are expected as
    // message/rfc822 attachments.
    const Case cases[] = {
        {"mixed_text_parts.eml", "Первая часть.\n\nВторая часть.\n\nТретья часть.",
         "Первая часть.<br>\n<p>Вторая <b>часть</b>.</p><br>\nТретья часть.",
         {"notes.txt text/plain", "вложение text/x-vcard"}},
        {"text_without_subtype.eml", "Текст письма без подтипа.\r\n", std::nullopt, {}},
        {"headers_run_into_text.eml",
         "Это текст письма, он начинается сразу после заголовков.\r\nNote: и строка с двоеточием остаётся в "
         "тексте.\r\n\r\nПоследний абзац.\r\n",
         std::nullopt, {}},
        {"part_headers_run_into_text.eml", "Текст части сразу после её заголовка.", std::nullopt,
         {"a.pdf application/pdf"}},
        {"digest.eml", "", std::nullopt, {"вложение message/rfc822", "вложение message/rfc822"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string raw = test::parse_fixture(c.fixture);
        // parse_letter refuses empty input, so an empty fixture is reported here as such and not
        // as a parsing failure.
        ASSERT_FALSE(raw.empty());
        const ParsedLetter parsed = parse(raw);
        // Shows that the headers were still read, also where the text follows them without an
        // empty line.
        EXPECT_NE(parsed.subject, "(без темы)");
        EXPECT_EQ(parsed.body_text, c.body_text);
        EXPECT_EQ(parsed.body_html, c.body_html);
        std::vector<std::string> attachments;
        for (const auto& a : parsed.attachments) attachments.push_back(a.name + " " + a.mime);
        EXPECT_EQ(attachments, c.attachments);
        auto files = extract_attachments(raw);
        ASSERT_TRUE(files.ok());
        // The loop below takes its length from files, so more files than expected would index past
        // the end of c.attachments. ASSERT stops the test before that.
        ASSERT_EQ(files->size(), c.attachments.size());
        for (std::size_t i = 0; i < files->size(); ++i)
            EXPECT_EQ((*files)[i].name + " " + (*files)[i].mime, c.attachments[i]);
    }
}

// Callers can match a listed attachment to its extracted bytes by position only if both functions
// walk the letter in the same order and skip the same parts. That is why every index is compared
// in both results.
TEST(ParseLetter, ListsAttachmentsAndExtractsThemInTheSameOrder) {
    const std::string raw = test::parse_fixture("related_with_attachments.eml");
    const ParsedLetter parsed = parse(raw);
    EXPECT_EQ(parsed.subject, "Привет");
    EXPECT_EQ(parsed.body_text, "Привет, мир!");
    // The image after the body of a multipart/related is listed too: it is
    // referenced from the HTML, but it is a file all the same.
    const std::vector<AttachmentInfo> expected = {
        {"вложение", 1024, "image/png"},
        {"Договор.pdf", 13, "application/pdf"},
        {"вложение", 10, "application/octet-stream"},
        {"note.txt", 20, "application/octet-stream"},
        {"picture", 3, "image/octet-stream"},
        {"INVITE.ICS", 30, "application/octet-stream"},
    };
    // The calendar text is 30 bytes long, the size expected for INVITE.ICS in the list above. That
    // entry has the type application/octet-stream, and being a calendar doesn't take it off the
    // list.
    EXPECT_EQ(parsed.ics, "BEGIN:VCALENDAR\r\nEND:VCALENDAR");

    auto files = extract_attachments(raw);
    ASSERT_TRUE(files.ok());
    // Both sizes are asserted before the loop, which uses one index for all three lists.
    ASSERT_EQ(parsed.attachments.size(), expected.size());
    ASSERT_EQ(files->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed.attachments[i].name, expected[i].name);
        EXPECT_EQ(parsed.attachments[i].size, expected[i].size);
        EXPECT_EQ(parsed.attachments[i].mime, expected[i].mime);
        EXPECT_EQ((*files)[i].name, expected[i].name);
        EXPECT_EQ((*files)[i].mime, expected[i].mime);
        // The listed size is compared with the number of extracted bytes, so it must be the
        // decoded length and not the length of the encoded part. "%PDF-1.4 test" counts as 13.
        EXPECT_EQ(static_cast<std::int64_t>((*files)[i].bytes.size()), expected[i].size);
    }
    EXPECT_EQ(std::string((*files)[1].bytes.begin(), (*files)[1].bytes.end()), "%PDF-1.4 test");
}

TEST(ParseLetter, TakesAnUnnamedCalendarPartInItsCharset) {
    const ParsedLetter parsed = parse(test::parse_fixture("invitation.eml"));
    EXPECT_EQ(parsed.ics, "BEGIN:VCALENDAR\r\nSUMMARY:Встреча\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(parsed.body_text, "Приглашение на встречу");
    EXPECT_EQ(parsed.letter_class, "notification");  // a service name and a calendar phrase
}

// Refusal is a result with an error of kind Parse. The text from parse_letter names the uid, here
// 7, while extract_attachments gets no uid and gives the same message without it.
TEST(ParseLetter, RefusesBytesThatAreNoMessage) {
    // The last input needs its explicit length: built from a plain literal, the string would end
    // at the leading zero byte and repeat the empty case.
    const std::string inputs[] = {"", "hello world, this is no letter\nsecond line\n", std::string("\x00\xff\x13", 3)};
    for (const auto& raw : inputs) {
        auto parsed = parse_letter(7, raw, false, 0, 0, true);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().kind(), CoreError::Kind::Parse);
        EXPECT_EQ(parsed.error().text(), "разбор письма: uid 7: не MIME");
        auto files = extract_attachments(raw);
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error().text(), "разбор письма: не MIME");
    }
}

// Bytes that don't fit their charset are handled differently by place. In the raw header they are
// read in a fallback code page, while in a body declared as UTF-8 each bad byte becomes one
// replacement character, three and then two here. For the sender name with an unknown charset only
// valid UTF-8 is required.
TEST(ParseLetter, WrongCharsetsGiveValidText) {
    const ParsedLetter parsed = parse(crlf(
        "From: =?x-unknown?B?/w==?= <a@x.ru>\nSubject: \xcf\xf0\xe8\xe2\xe5\xf2\n"
        "Content-Type: text/plain; charset=utf-8\n\n\xcf\xf0\xe8 \xff\xfe ok\n"));
    EXPECT_EQ(parsed.subject, "Привет");  // raw 8-bit header in the Windows Cyrillic code page
    EXPECT_TRUE(text::is_valid_utf8(parsed.from_name));
    EXPECT_EQ(parsed.body_text, "\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD ok\r\n");
}

// The least that a damaged letter must still give: valid UTF-8 in the listed texts, the calendar
// and the attachment names, whatever they say. A missing HTML body or calendar is checked as an
// empty string and passes.
void expect_readable(const ParsedLetter& parsed) {
    for (const std::string* field : {&parsed.from_name, &parsed.from_addr, &parsed.to_addrs, &parsed.subject,
                                     &parsed.body_text, &parsed.cc_addrs})
        EXPECT_TRUE(text::is_valid_utf8(*field));
    EXPECT_TRUE(text::is_valid_utf8(parsed.body_html.value_or("")));
    EXPECT_TRUE(text::is_valid_utf8(parsed.ics.value_or("")));
    for (const auto& a : parsed.attachments) EXPECT_TRUE(text::is_valid_utf8(a.name));
}

// A refusal is an acceptable answer to damage here, so the loops check only letters that were
// accepted. Extraction runs on the same bytes with its result dropped: it has to return, whether
// with files or an error.
TEST(ParseLetter, DamagedLettersGiveWhatCouldBeRead) {
    const std::string raw = test::parse_fixture("related_with_attachments.eml");
    // Cut off anywhere, as a fetch limit or a dropped connection leaves it.
    for (std::size_t cut = 40; cut < raw.size(); cut += 37) {
        // Calls parse_letter itself because the parse helper would fail the test on a refusal. The
        // cuts fall at 40, 77, 114 and so on, in the middle of headers, boundaries and encoded
        // data alike.
        auto parsed = parse_letter(1, raw.substr(0, cut), false, 0, 0, false);
        if (parsed.ok()) expect_readable(*parsed);
        (void)extract_attachments(raw.substr(0, cut));
    }
    // Cuts just before the header of the HTML part, so the plain part in front of it is complete
    // and must be read in full. If the fixture lost that header line, find would give npos and the
    // whole letter would be parsed.
    const ParsedLetter truncated = parse(raw.substr(0, raw.find("Content-Type: text/html")));
    EXPECT_EQ(truncated.subject, "Привет");
    EXPECT_EQ(truncated.body_text, "Привет, мир!");

    // Random damage: bytes flipped, lines dropped or doubled.
    std::mt19937 random(20250701);
    // The generator has a fixed seed and the standard fixes its sequence, so a failing round comes
    // back on every run as long as the fixture and the order of the random() calls stay the same.
    for (int round = 0; round < 300; ++round) {
        std::string mutated = raw;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // The position is below the size, which erase, insert and substr need in order not to
            // throw. Lengths running past the end are cut off by the string itself.
            const std::size_t at = random() % mutated.size();
            switch (random() % 3) {
                case 0: mutated[at] = static_cast<char>(random()); break;
                case 1: mutated.erase(at, random() % 64); break;
                default: mutated.insert(at, mutated.substr(at, random() % 64)); break;
            }
            // The next change takes a remainder by the size, so an erase that removed everything
            // must not leave it at zero.
            if (mutated.empty()) mutated = "x";
        }
        auto parsed = parse_letter(1, mutated, false, 0, 0, false);
        if (parsed.ok()) expect_readable(*parsed);
        (void)extract_attachments(mutated);
    }

    // Nesting far deeper than any mailer writes.
    std::string deep = "From: a@x.ru\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    // Each step opens multipart b(i) inside b(i-1), which makes 5,000 levels, none of them closed.
    for (int i = 1; i < 5000; ++i)
        deep += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" +
                std::to_string(i) + "\"\r\n\r\n";
    deep += "--b4999\r\nContent-Type: text/plain\r\n\r\nhidden\r\n";
    // Only the sender is required. The innermost text may be given up, but the depth must neither
    // make the letter unreadable nor exhaust the stack.
    EXPECT_EQ(parse(deep).from_addr, "a@x.ru");
}

TEST(ParseLetter, ListAndRobotHeadersDecideTheClass) {
    struct Case {
        const char* headers;
        const char* letter_class;
    };
    // A noreply sender outweighs a list header, so the second case is a notification and not a
    // newsletter. Precedence is compared as a whole value without regard to case or outer spaces:
    // "  Bulk " counts and "bulk-mail" doesn't. Auto-Submitted with "No" marks an ordinary letter.
    const Case cases[] = {
        {"From: shop@example.ru\nList-Unsubscribe: <mailto:u@example.ru>\n", "newsletter"},
        {"From: noreply@example.ru\nList-Id: <news.example.ru>\n", "notification"},
        {"From: shop@example.ru\nPrecedence:  Bulk \n", "newsletter"},
        {"From: shop@example.ru\nPrecedence: bulk-mail\n", "person"},
        {"From: boss@example.ru\nAuto-Submitted: auto-replied\n", "notification"},
        {"From: boss@example.ru\nAuto-Submitted: No\n", "person"},
        {"From: boss@example.ru\nList-Id: \xff\xfe\n", "person"},  // not UTF-8: counts as absent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        // All cases share the same subject and greeting, so the class can differ only through the
        // headers in the table.
        EXPECT_EQ(parse(crlf(std::string(c.headers) + "Subject: s\n\nДобрый день\n")).letter_class, c.letter_class);
    }
}

TEST(ParseLetter, ParsesFromManyThreadsAtOnce) {
    const std::string raw = test::parse_fixture("related_with_attachments.eml");
    // Parsed before the threads start and only read by them, so it needs no lock.
    const ParsedLetter expected = parse(raw);
    std::vector<std::thread> threads;
    // One counter for each thread. The vector keeps its size while they run, so each thread writes
    // to its own int and no two touch the same element.
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto parsed = parse_letter(1, raw, false, kFallbackDate, static_cast<std::int64_t>(raw.size()), true);
                // ok() is tested first, so a refused letter counts as a mismatch without its
                // absent fields being read.
                if (!parsed.ok() || parsed->body_html != expected.body_html || parsed->subject != expected.subject ||
                    parsed->attachments != expected.attachments)
                    ++mismatches[t];
            }
        });
    }
    // Joining comes before the counters are read, otherwise the comparison would race with threads
    // still writing.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vrk::mail
