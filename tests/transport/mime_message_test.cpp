// The outgoing letter as MIME: the tree of parts for each kind of letter, the
// headers in their order, the recipient and attachment errors, and that texts
// taken from received mail cannot add a header of their own.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include "core/mail/gmime_objects.hpp"
#include "core/mail/smtp/html_body.hpp"
#include "core/mail/smtp/mime_message.hpp"
#include "core/text/base64.hpp"

namespace vrk::mail {
namespace {

// A letter with the least that can be sent. Its subject and body are Cyrillic, so each test that
// uses it also goes through the encoding of non-ASCII text.
Outgoing letter_to(std::string to) {
    Outgoing letter;
    letter.to = std::move(to);
    letter.subject = "Отчёт";
    letter.body = "Добрый день!\nСм. ниже.";
    return letter;
}

// Builds the letter and returns its bytes. On failure the test is marked as failed and an empty
// string is returned, so the caller's later checks do not read a message that is not there.
std::string built(const Outgoing& letter, std::string_view name = "Иван Петров",
                  std::string_view address = "ivan@Firm.RU") {
    auto message = build_mime_message(name, address, letter);
    EXPECT_TRUE(message.ok()) << message.error().text();
    return message.ok() ? message->bytes : std::string();
}

// Adding 2 keeps the CR LF of the last header and leaves out the empty line, so that every header
// line, the last one too, can be found by its line end.
std::string head_of(const std::string& bytes) { return bytes.substr(0, bytes.find("\r\n\r\n") + 2); }

// The header names of the message head, in order.
std::vector<std::string> header_names(const std::string& bytes) {
    std::vector<std::string> names;
    const std::string head = head_of(bytes);
    for (std::size_t at = 0; at < head.size();) {
        const std::size_t end = head.find("\r\n", at);
        const std::string line = head.substr(at, end - at);
        // A line that starts with a blank or a tab continues the header before it, so a long
        // folded header is counted once.
        if (!line.empty() && line[0] != ' ' && line[0] != '\t') names.push_back(line.substr(0, line.find(':')));
        at = end + 2;
    }
    return names;
}

// The content types of the message's parts, the top one first, depth first, as
// GMime reads them back.
std::vector<std::string> part_types(const std::string& bytes) {
    // GMime has to be initialised before any of its objects is created.
    ensure_gmime();
    auto stream = take_object(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    auto parser = take_object(g_mime_parser_new_with_stream(stream.get()));
    auto message = take_object(g_mime_parser_construct_message(parser.get(), nullptr));
    std::vector<std::string> types;
    // GMime calls back through a plain C function pointer, so the lambda may capture nothing and
    // gets the vector through the user pointer. A multipart is visited before its children, which
    // gives the order of the result.
    g_mime_message_foreach(
        message.get(),
        [](GMimeObject*, GMimeObject* part, gpointer user) {
            auto* out = static_cast<std::vector<std::string>*>(user);
            // The string is newly allocated for the caller. push_back copies it, and only then may
            // it be freed.
            char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));
            out->push_back(type);
            g_free(type);
        },
        &types);
    return types;
}

using Texts = std::vector<std::string>;

TEST(MimeMessage, PlainLetterIsOneTextPartWithoutMimeVersion) {
    // The empty piece after the last ";" is passed over and is not an error.
    auto letter = letter_to("Анна <anna@x.ru>; ");
    letter.in_reply_to = "<orig@x.ru>";
    letter.references = {"<a@x.ru>", "<orig@x.ru>"};
    letter.cc = "b@y.ru, Олег <oleg@z.ru>";
    const std::string bytes = built(letter);
    // The comparison is exact, so a header that is added, moved or lost fails here, and so would a
    // MIME-Version header in this plain letter.
    EXPECT_EQ(header_names(bytes), (Texts{"From", "Subject", "Message-ID", "To", "Cc", "In-Reply-To", "References",
                                          "Date", "Content-Type", "Content-Transfer-Encoding"}));
    EXPECT_NE(bytes.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("References: <a@x.ru> <orig@x.ru>\r\n"), std::string::npos);
    EXPECT_EQ(part_types(bytes), (Texts{"text/plain"}));
    // Every line ends in CR LF and no 8-bit byte travels in the body.
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        ASSERT_EQ(bytes[at - 1], '\r');
    }
    // This check covers the head as well: the Cyrillic subject and the names in From and Cc must
    // also have been encoded to ASCII.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(MimeMessage, MessageIdUsesTheSenderDomainAsWritten) {
    auto message = build_mime_message("", "ivan@Firm.RU", letter_to("a@x.ru"));
    ASSERT_TRUE(message.ok());
    EXPECT_TRUE(message->message_id.starts_with("<"));
    EXPECT_TRUE(message->message_id.ends_with("@Firm.RU>"));
    // The sum is "<", 36 characters of a unique part, the 8 of "@Firm.RU" and ">". The domain
    // keeps its capitals.
    EXPECT_EQ(message->message_id.size(), 1 + 36 + 8 + 1);
    EXPECT_NE(message->bytes.find("Message-ID: " + message->message_id + "\r\n"), std::string::npos);
    // No name: the address alone.
    EXPECT_NE(message->bytes.find("From: ivan@Firm.RU\r\n"), std::string::npos);
    // The same letter built again must get a new identifier.
    auto other = build_mime_message("", "ivan@Firm.RU", letter_to("a@x.ru"));
    EXPECT_NE(other->message_id, message->message_id);
}

TEST(MimeMessage, EmptySubjectKeepsItsHeaderAndNoCcHasNone) {
    auto letter = letter_to("a@x.ru");
    letter.subject.clear();
    const std::string head = head_of(built(letter));
    // The blank after the colon stays even though the value is empty.
    EXPECT_NE(head.find("Subject: \r\n"), std::string::npos);
    EXPECT_EQ(head.find("Cc:"), std::string::npos);  // no copy recipients, no header
}

TEST(MimeMessage, CalendarMethodAndParts) {
    // The method in the part's header follows the METHOD line of the calendar text. If both
    // REQUEST and CANCEL occur, REQUEST is taken; if there is neither, the letter is a REPLY.
    const std::pair<const char*, const char*> cases[] = {
        {"BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n", "text/calendar; method=REQUEST; charset=UTF-8"},
        {"BEGIN:VCALENDAR\r\nMETHOD:CANCEL\r\nEND:VCALENDAR\r\n", "text/calendar; method=CANCEL; charset=UTF-8"},
        {"METHOD:CANCEL\r\nMETHOD:REQUEST\r\n", "text/calendar; method=REQUEST; charset=UTF-8"},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "text/calendar; method=REPLY; charset=UTF-8"},
    };
    for (const auto& [calendar, type] : cases) {
        auto letter = letter_to("a@x.ru");
        letter.calendar = calendar;
        // A calendar takes the place of the HTML body: the list of parts below has no text/html
        // although the letter has this field set.
        letter.html = "<p>не уходит</p>";
        const std::string bytes = built(letter);
        EXPECT_NE(bytes.find(std::string("Content-Type: ") + type + "\r\n"), std::string::npos) << calendar;
        EXPECT_NE(head_of(bytes).find("MIME-Version: 1.0\r\n"), std::string::npos);
        EXPECT_EQ(part_types(bytes), (Texts{"multipart/alternative", "text/plain", "text/calendar"})) << calendar;
    }
}

TEST(MimeMessage, AttachmentsMakeAMixedMessage) {
    auto letter = letter_to("a@x.ru");
    // The second type is not a valid content type, so that part goes out as
    // application/octet-stream instead of failing the letter.
    letter.attachments = {{"счёт.pdf", "application/pdf", text::base64_encode(std::string_view("%PDF-1.4"))},
                          {"data.bin", "не тип", text::base64_encode(std::string_view("\x01\x02"))}};
    const std::string bytes = built(letter);
    // The body keeps its own multipart/alternative inside the mixed message even when it holds a
    // single text part; the attachments follow it as siblings.
    EXPECT_EQ(part_types(bytes), (Texts{"multipart/mixed", "multipart/alternative", "text/plain", "application/pdf",
                                        "application/octet-stream"}));
    EXPECT_NE(bytes.find("Content-Disposition: attachment"), std::string::npos);
    EXPECT_NE(bytes.find("data.bin"), std::string::npos);
}

TEST(MimeMessage, HtmlLetterCarriesPlainTextFirst) {
    auto letter = letter_to("a@x.ru");
    letter.html = "<p>Привет</p>";
    const std::string bytes = built(letter);
    // In multipart/alternative the parts go from plainest to richest and a mail program shows the
    // last one it can. With the order reversed, readers would see the plain text instead of the
    // HTML.
    EXPECT_EQ(part_types(bytes), (Texts{"multipart/alternative", "text/plain", "text/html"}));
}

TEST(MimeMessage, RecipientAndAttachmentErrors) {
    // Turns both outcomes into a string, "ok" or the error's words, so that one kind of comparison
    // serves all the cases below.
    const auto error_of = [](const Outgoing& letter, std::string_view sender = "ivan@firm.ru") {
        auto message = build_mime_message("", sender, letter);
        return message.ok() ? std::string("ok") : message.error().text();
    };
    EXPECT_EQ(error_of(letter_to(",")), "разбор письма: нет получателя");
    EXPECT_EQ(error_of(letter_to(" , ;  ")), "разбор письма: нет получателя");
    EXPECT_EQ(error_of(letter_to("a@x.ru;")), "ok");
    // A display name with a comma, written without quotes, is split at the comma.
    EXPECT_TRUE(error_of(letter_to("Петров, Иван <ivan@x.ru>")).starts_with("разбор письма: адрес «Петров»: "));
    auto with_cc = letter_to("a@x.ru");
    // Copy recipients are checked like the main ones, and the error quotes the piece that could
    // not be read.
    with_cc.cc = "не адрес";
    EXPECT_TRUE(error_of(with_cc).starts_with("разбор письма: адрес «не адрес»: "));
    EXPECT_TRUE(error_of(letter_to("a@x.ru"), "нет собаки").starts_with("разбор письма: адрес отправителя: "));
    // A sender with two "@" is refused just as one with none is.
    EXPECT_TRUE(error_of(letter_to("a@x.ru"), "a@b@c.ru").starts_with("разбор письма: адрес отправителя: "));
    auto broken = letter_to("a@x.ru");
    // The content is not valid base64. The error names the attachment, so the user can tell which
    // file it was.
    broken.attachments = {{"файл.txt", "text/plain", "не base64"}};
    EXPECT_TRUE(error_of(broken).starts_with("разбор письма: вложение «файл.txt»: "));
}

TEST(MimeMessage, ReceivedTextsCannotAddHeaders) {
    // Each field that may come from outside gets a line break followed by a header of its own, one
    // of them with a bare LF. The numbers after X-Injected tell which field was at fault when a
    // check prints the line.
    auto letter = letter_to("\"Злой\r\nBcc: evil@x.ru\" <a@x.ru>");
    letter.subject = "Re: тема\r\nBcc: evil@x.ru";
    letter.in_reply_to = "<orig@x.ru>\r\nBcc: evil@x.ru";
    letter.references = {"<a@x.ru>\nX-Injected: 1"};
    letter.attachments = {{"a.txt\r\nX-Injected: 2", "text/plain\r\nX-Injected: 3", text::base64_encode(std::string_view("x"))}};
    const std::string bytes = built(letter, "Иван\r\nX-Injected: 4", "ivan@firm.ru");
    // All lines are checked, not only the head, because the attachment's name and type are written
    // into the headers of its part further down. Only the start of a line counts: the same words
    // inside another header's value do no harm.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end - at);
        EXPECT_FALSE(line.starts_with("Bcc") || line.starts_with("X-Injected")) << line;
        at = end + 2;
    }
}

TEST(HtmlBody, InlinePicturesTravelOnceAsParts) {
    const std::string png = text::base64_encode(std::string_view("\x89PNG-picture"));
    // The same picture with a line break and a blank inside its base64. It must decode to the same
    // bytes and so count as the same picture.
    const std::string split = png.substr(0, 4) + "\r\n " + png.substr(4);
    const std::string html = "<img src=\"data:image/png;base64," + png + "\"><img src='data:image/png;base64," +
                             split + "'><img src=\"data:image/jpg;base64," +
                             text::base64_encode(std::string_view("jpeg")) + "\">" +
                             "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\"><img src=\"DATA:IMAGE/PNG;base64," +
                             png + "\">";
    const InlinedHtml inlined = inline_data_images(html);
    // Five pictures give two parts. The first two have equal bytes and share one part, and the jpg
    // makes the second. The SVG and the address in capitals are left in the HTML as they were.
    ASSERT_EQ(inlined.images.size(), 2u);
    EXPECT_EQ(inlined.images[0].mime_type, "image/png");
    // The page says image/jpg, and the part gets the registered name image/jpeg.
    EXPECT_EQ(inlined.images[1].mime_type, "image/jpeg");
    EXPECT_TRUE(inlined.images[0].content_id.starts_with("img1."));
    EXPECT_TRUE(inlined.images[1].content_id.starts_with("img2."));
    EXPECT_TRUE(inlined.images[0].content_id.ends_with("@vorna"));
    // The sum is "img1." with 5 characters, a middle of 32 and "@vorna" with 6.
    EXPECT_EQ(inlined.images[0].content_id.size(), 5 + 32 + 6);
    const std::string cid = "cid:" + inlined.images[0].content_id;
    // The opening <img src=" has 10 characters and the closing "> has 2, so this compares the
    // whole first tag.
    EXPECT_EQ(inlined.html.substr(0, 10 + cid.size() + 2), "<img src=\"" + cid + "\">");
    // The second picture points to the same part, and its single quotes are kept.
    EXPECT_NE(inlined.html.find("'" + cid + "'"), std::string::npos);
    EXPECT_NE(inlined.html.find("data:image/svg+xml;base64,PHN2Zz4="), std::string::npos);
    EXPECT_NE(inlined.html.find("DATA:IMAGE/PNG"), std::string::npos);
}

TEST(HtmlBody, BadOrOversizedPicturesStayInPlace) {
    // The limit is on the decoded size and includes its own value: exactly kMaxInlineImage bytes
    // are taken, one more is not. The different fill letters keep the two payloads apart in the
    // search at the end.
    const std::string exact = text::base64_encode(std::string(kMaxInlineImage, 'x'));
    const std::string over = text::base64_encode(std::string(kMaxInlineImage + 1, 'y'));
    // "QUJD" decodes to the 3 bytes "ABC". "QQ" lacks its "==" padding and stays in the page as
    // text.
    const std::string html = "<img src=\"data:image/gif;base64,QUJD\"><img src=\"data:image/gif;base64,QQ\">"
                             "<img src=\"data:image/png;base64," + over + "\"><img src=\"data:image/png;base64," +
                             exact + "\">";
    const InlinedHtml inlined = inline_data_images(html);
    ASSERT_EQ(inlined.images.size(), 2u);
    EXPECT_EQ(inlined.images[0].data.size(), 3u);
    // The unpadded payload used up no ordinal.
    EXPECT_TRUE(inlined.images[1].content_id.starts_with("img2."));
    EXPECT_EQ(inlined.images[1].data.size(), kMaxInlineImage);
    EXPECT_NE(inlined.html.find("data:image/gif;base64,QQ\""), std::string::npos);
    // The first 20 characters are enough: the payload of the accepted picture starts differently
    // and has been replaced by its cid address.
    EXPECT_NE(inlined.html.find("data:image/png;base64," + over.substr(0, 20)), std::string::npos);
}

TEST(HtmlBody, RelatedPartHoldsThePictures) {
    auto letter = letter_to("a@x.ru");
    letter.html = "<p><img src=\"data:image/png;base64," + text::base64_encode(std::string_view("pic")) + "\"></p>";
    const std::string bytes = built(letter);
    // The pictures stand beside the HTML inside multipart/related, where its cid addresses can
    // find them, and that group as a whole is the second alternative after the plain text.
    EXPECT_EQ(part_types(bytes), (Texts{"multipart/alternative", "text/plain", "multipart/related", "text/html",
                                        "image/png"}));
    EXPECT_NE(bytes.find("Content-Id: <img1."), std::string::npos);
}

}  // namespace
}  // namespace vrk::mail
