// Encoded words in headers: the table of forms through the reader itself, the
// Subject and sender of a parsed letter, the names of To and Cc, and attachment
// names (RFC 2047 inside name= and filename=, RFC 2231 continuations).
#include "core/mail/parse/encoded_words.hpp"

#include <gtest/gtest.h>

#include "core/mail/parse/letter_parser.hpp"
#include "core/mail/parse/mime_part.hpp"
#include "tests/parse/encoded_word_forms.hpp"

namespace vrk::mail {
namespace {

// Returns an empty letter on failure instead of stopping: ASSERT needs a void function, so a
// broken form is reported here and the caller's comparisons fail next.
ParsedLetter parse(const std::string& raw) {
    auto parsed = parse_letter(1, raw, false, 0, static_cast<std::int64_t>(raw.size()), true);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().text());
    return parsed.ok() ? std::move(parsed).value() : ParsedLetter{};
}

// Without the quotes, the colon and the brackets of a form like "Re: … (2)" would be read as
// address syntax and not as part of the name.
std::string as_name(const test::EncodedWordForm& form) {
    return form.quoted_as_name ? "\"" + form.raw + "\"" : form.raw;
}

TEST(EncodedWords, EveryFormReadsAsWritten) {
    for (const auto& form : test::encoded_word_forms()) {
        // The value is passed as it stands in a raw header, with the space after the colon and the
        // line end, neither of which may reach the decoded text.
        EXPECT_EQ(decode_header_text(" " + form.raw + "\r\n"), form.decoded) << form.what;
        const ParsedLetter parsed =
            parse("From: " + as_name(form) + " <ivan@example.ru>\r\nSubject: " + form.raw + "\r\n\r\ntext\r\n");
        EXPECT_EQ(parsed.subject, form.decoded) << form.what;
        EXPECT_EQ(parsed.from_name, form.decoded) << form.what;
        EXPECT_EQ(parsed.from_addr, "ivan@example.ru") << form.what;
    }
}

// Names in To and Cc are not stored, so they are read here where the parser
// reads them; the addresses that are stored must come out whole as well.
TEST(EncodedWords, NamesInToAndCc) {
    for (const auto& form : test::encoded_word_forms()) {
        const std::string raw = "From: a@x.ru\r\nTo: " + as_name(form) + " <anna@x.ru>, boris@x.ru\r\nCc: " +
                                as_name(form) + " <vera@x.ru>\r\nCc: gleb@x.ru\r\n\r\ntext\r\n";
        // GMime has to be initialised before the first of its objects is made.
        ensure_gmime();
        auto stream = take_object(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
        auto parser = take_object(g_mime_parser_new_with_stream(stream.get()));
        // The same options as the letter parser's, so that raw 8-bit names are read here just as
        // they are there.
        auto letter = take_object(g_mime_parser_construct_message(parser.get(), letter_parser_options()));
        ASSERT_TRUE(letter) << form.what;
        for (const char* header : {"To", "Cc"}) {
            const auto list = header_addresses(GMIME_OBJECT(letter.get()), header);
            // To holds both addresses in one header and Cc in two, so the count of 2 also shows
            // that repeated headers are joined.
            ASSERT_EQ(internet_address_list_length(list.get()), 2) << form.what << " in " << header;
            // The list keeps ownership of the address, so it isn't wrapped in take_object like the
            // objects above.
            InternetAddress* first = internet_address_list_get_address(list.get(), 0);
            EXPECT_EQ(std::string(internet_address_get_name(first)), form.decoded) << form.what << " in " << header;
        }
        const ParsedLetter parsed = parse(raw);
        // A comma inside a name, plain or decoded, as in "Петров, Иван", must not split the list:
        // exactly two addresses are stored.
        EXPECT_EQ(parsed.to_addrs, "anna@x.ru, boris@x.ru") << form.what;
        EXPECT_EQ(parsed.cc_addrs, "vera@x.ru, gleb@x.ru") << form.what;
    }
}

// Builds a two-part letter whose second part is the attachment. An empty disposition leaves out
// the whole header, so that name= is then the only source of a name.
std::string letter_with_attachment(const std::string& content_type, const std::string& disposition) {
    return "From: a@x.ru\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
           "text\r\n--b\r\nContent-Type: " +
           content_type + "\r\n" + (disposition.empty() ? "" : "Content-Disposition: " + disposition + "\r\n") +
           "\r\n%PDF\r\n--b--\r\n";
}

TEST(EncodedWords, AttachmentNames) {
    for (const auto& form : test::encoded_word_forms()) {
        for (const bool in_disposition : {false, true}) {
            // The extension follows the encoded word with no space, inside the same quotes. For
            // the folded form the line break falls inside the quoted string too.
            const std::string quoted = "\"" + form.raw + ".pdf\"";
            const std::string raw = in_disposition
                                        ? letter_with_attachment("application/pdf", "attachment; filename=" + quoted)
                                        : letter_with_attachment("application/pdf; name=" + quoted, "");
            const ParsedLetter parsed = parse(raw);
            ASSERT_EQ(parsed.attachments.size(), 1u) << form.what;
            EXPECT_EQ(parsed.attachments[0].name, form.decoded + ".pdf")
                << form.what << (in_disposition ? " in filename=" : " in name=");
        }
    }

    struct Case {
        const char* what;
        const char* disposition;
        const char* name;
    };
    // In the first case the pieces end in %D1 and begin with %87, two bytes of one letter, so the
    // pieces have to be joined as bytes before the charset is applied.
    const Case continuations[] = {
        {"a character split across two continuations",
         "attachment; filename*0*=utf-8''%D0%A1%D1; filename*1*=%87%D1%91%D1%82.pdf", "Счёт.pdf"},
        {"quoted continuations", "attachment; filename*0=\"Dogovor \"; filename*1=\"2025.pdf\"", "Dogovor 2025.pdf"},
        {"one encoded parameter in another charset", "attachment; filename*=koi8-r''%F0%D2%C9%D7%C5%D4.pdf",
         "Привет.pdf"},
        {"continuations beside an encoded word in the other header", "attachment; filename*0*=utf-8''%D0%9F; "
         "filename*1=\".pdf\"", "П.pdf"},
    };
    for (const auto& c : continuations) {
        // Every letter also has an encoded name= in its Content-Type, so the expected names show
        // that filename in the disposition wins.
        const ParsedLetter parsed =
            parse(letter_with_attachment("application/pdf; name=\"=?utf-8?b?0J8=?= =?utf-8?b?0YA=?=\"", c.disposition));
        ASSERT_EQ(parsed.attachments.size(), 1u) << c.what;
        EXPECT_EQ(parsed.attachments[0].name, c.name) << c.what;
    }
}

}  // namespace
}  // namespace vrk::mail
