/*
 * Turns an Outgoing letter into finished message text by building a GMime tree and printing it
 * with CRLF line ends. Recipient lists and the sender address are checked first, so those failures
 * come before a GMime object exists. Then the headers are set, the part tree is chosen from
 * calendar, HTML and attachments, and the date is added just before printing. GMime objects live
 * in GObjectPtr holders: a container given one through get() takes its own reference, and the
 * holder still drops its own.
 */
#include "core/mail/smtp/mime_message.hpp"

#include "core/mail/gmime_objects.hpp"
#include "core/mail/outgoing/recipients.hpp"
#include "core/mail/smtp/html_body.hpp"
#include "core/text/random_token.hpp"

namespace vrk::mail {
namespace {

std::string new_message_id(std::string_view sender_address) {
    const std::string uuid = text::random_uuid(true);
    const std::size_t at = sender_address.rfind('@');
    const std::string_view domain = at == std::string_view::npos ? "localhost" : sender_address.substr(at + 1);
    return uuid + "@" + std::string(domain);
}

// Returns a new reference the caller must own. An empty name goes in as null, giving a mailbox
// with an address alone.
InternetAddress* mailbox_address(std::string_view name, std::string_view address) {
    const std::string clean_name = one_header_line(name);
    InternetAddress* mailbox =
        internet_address_mailbox_new(clean_name.empty() ? nullptr : clean_name.c_str(), std::string(address).c_str());
    internet_address_set_charset(mailbox, "utf-8");
    return mailbox;
}

void add_mailboxes(GMimeMessage* message, GMimeAddressType kind, const std::vector<Mailbox>& mailboxes) {
    // The list belongs to the message and is not released here. Adding a mailbox takes a
    // reference, so the local holder may let go after each round.
    InternetAddressList* list = g_mime_message_get_addresses(message, kind);
    for (const auto& m : mailboxes) {
        auto address = take_object(mailbox_address(m.name, m.address));
        internet_address_list_add(list, address.get());
    }
}

// A case-sensitive search over the whole calendar text. REQUEST is tried before CANCEL and wins if
// both occur; everything else, PUBLISH included, comes out as REPLY.
std::string calendar_method(std::string_view calendar) {
    if (calendar.find("METHOD:REQUEST") != std::string_view::npos) return "REQUEST";
    if (calendar.find("METHOD:CANCEL") != std::string_view::npos) return "CANCEL";
    return "REPLY";
}

// The attachment's own content type when it reads as one, else octet-stream.
GObjectPtr<GMimeContentType> attachment_type(std::string_view mime) {
    // Flattening changes the text only if it held a CR or LF, so inequality means a line break,
    // and such a type is dropped rather than repaired.
    const std::string line = one_header_line(mime);
    if (line == mime && !mime.empty()) {
        auto parsed = take_object(g_mime_content_type_parse(nullptr, line.c_str()));
        if (parsed && g_mime_content_type_get_media_type(parsed.get()) &&
            g_mime_content_type_get_media_subtype(parsed.get())) {
            return parsed;
        }
    }
    return take_object(g_mime_content_type_new("application", "octet-stream"));
}

// File names are written in UTF-8, whatever smaller charset would also hold them.
void utf8_parameter(GMimeParamList* parameters, const char* name) {
    // A missing list or parameter is no error; there is then nothing to mark.
    if (GMimeParam* parameter = parameters ? g_mime_param_list_get_parameter(parameters, name) : nullptr) {
        g_mime_param_set_charset(parameter, "utf-8");
    }
}

Result<GObjectPtr<GMimeObject>> attachment_part(const OutAttachment& attachment) {
    // Undecodable data returns its error here, before a part is created.
    VRK_TRY_ASSIGN(const std::vector<std::uint8_t> bytes, attachment.content());
    auto part = take_object(g_mime_part_new());
    g_mime_object_set_content_type(GMIME_OBJECT(part.get()), attachment_type(attachment.mime).get());
    // The stream copies the buffer, so the part does not depend on `bytes`, which ends with this
    // call.
    auto stream =
        take_object(g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // DEFAULT says that the stream holds raw bytes. The BASE64 set below is the encoding applied
    // when the part is written; naming it here would declare the data already encoded.
    auto content = take_object(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    // Sets both "filename" on the disposition and "name" on the content type, which is why both
    // are marked UTF-8 afterwards. It must follow the type and disposition calls above, which
    // replace those objects.
    g_mime_part_set_filename(part.get(), one_header_line(attachment.name).c_str());
    utf8_parameter(g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(GMIME_OBJECT(part.get()))),
                   "filename");
    utf8_parameter(g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part.get()))),
                   "name");
    // release() hands the single reference over to a holder of the base type, so the count stays
    // unchanged.
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// The letter's text: plain with a calendar, plain with HTML, or plain alone.
GObjectPtr<GMimeObject> body_part(const Outgoing& letter) {
    // The calendar is tested first: a letter with both a calendar and HTML goes out with the plain
    // text and the calendar only.
    if (letter.calendar) {
        auto alternative = take_object(g_mime_multipart_new_with_subtype("alternative"));
        g_mime_multipart_add(alternative.get(), text_part("text/plain; charset=utf-8", letter.body).get());
        const std::string type = "text/calendar; method=" + calendar_method(*letter.calendar) + "; charset=UTF-8";
        g_mime_multipart_add(alternative.get(), text_part(type.c_str(), *letter.calendar).get());
        return GObjectPtr<GMimeObject>(GMIME_OBJECT(alternative.release()));
    }
    if (letter.html) return build_html_related(letter.body, *letter.html);
    // build_mime_message gets here only when there are attachments, since a plain letter without
    // them takes its single-part path. The text is still wrapped in an alternative with one child.
    auto alternative = take_object(g_mime_multipart_new_with_subtype("alternative"));
    g_mime_multipart_add(alternative.get(), text_part("text/plain; charset=utf-8", letter.body).get());
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(alternative.release()));
}

}  // namespace

// The last "@" must have text on both sides, so "@b" and "a@" fail at once. "a@b@c" passes that
// test and the character loop, then fails because its first "@" is not its last.
std::optional<const char*> bare_address_problem(std::string_view address) {
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return "Missing domain or user";
    for (const char c : address) {
        // Where char is signed, UTF-8 bytes are negative and would count as control characters;
        // the cast lets them through.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') return "Invalid input";
    }
    if (address.find('@') != at) return "Invalid email user";
    return std::nullopt;
}

// "a\r\nb" becomes "a b", while "a\n\nb" keeps two blanks. The result is never longer than the
// input, so one reservation is enough.
std::string one_header_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += ' ';
        } else {
            line += text[i];
        }
    }
    return line;
}

Result<MimeMessage> build_mime_message(std::string_view sender_name, std::string_view sender_address,
                                       const Outgoing& letter) {
    VRK_TRY_ASSIGN(const std::vector<Mailbox> to, parse_address_list(letter.to));
    // A list can parse without error and still be empty, hence a check of its own.
    if (to.empty()) return CoreError::parse("нет получателя");
    if (auto problem = bare_address_problem(sender_address)) {
        return CoreError::parse(std::string("адрес отправителя: ") + *problem);
    }
    VRK_TRY_ASSIGN(const std::vector<Mailbox> cc, parse_address_list(letter.cc));

    ensure_gmime();
    // One id serves both the header and the returned message_id, so the caller knows the letter by
    // the same id its recipients see.
    const std::string id = new_message_id(sender_address);
    auto message = take_object(g_mime_message_new(FALSE));
    // A borrowed view of the same object, not a second reference; valid while `message` lives.
    GMimeObject* headers = GMIME_OBJECT(message.get());

    add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_FROM, {Mailbox{std::string(sender_name), std::string(sender_address)}});
    g_mime_message_set_subject(message.get(), one_header_line(letter.subject).c_str(), "utf-8");
    g_mime_object_set_header(headers, "Message-ID", ("<" + id + ">").c_str(), nullptr);
    add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_TO, to);
    add_mailboxes(message.get(), GMIME_ADDRESS_TYPE_CC, cc);
    if (letter.in_reply_to) {
        g_mime_object_set_header(headers, "In-Reply-To", one_header_line(*letter.in_reply_to).c_str(), nullptr);
    }
    if (!letter.references.empty()) {
        std::string joined;
        for (const auto& reference : letter.references) {
            if (!joined.empty()) joined += ' ';
            joined += one_header_line(reference);
        }
        g_mime_object_set_header(headers, "References", joined.c_str(), nullptr);
    }

    const bool single_part = !letter.calendar && !letter.html && letter.attachments.empty();
    if (single_part) {
        g_mime_message_set_mime_part(message.get(), text_part("text/plain; charset=utf-8", letter.body).get());
        // A lone text part goes without MIME-Version, as the letter always has.
        g_mime_object_remove_header(headers, "MIME-Version");
    } else if (letter.attachments.empty()) {
        g_mime_message_set_mime_part(message.get(), body_part(letter).get());
    } else {
        auto mixed = take_object(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), body_part(letter).get());
        for (const auto& attachment : letter.attachments) {
            // One bad attachment ends the whole build, and the holders free the tree made so far.
            VRK_TRY_ASSIGN(auto part, attachment_part(attachment));
            g_mime_multipart_add(mixed.get(), part.get());
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    // The message keeps its own reference to the date, so ours is dropped.
    g_date_time_unref(now);

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    // `headers` is the message object itself, so this prints headers and body alike. The buffer is
    // ours to g_free once copied.
    char* text = g_mime_object_to_string(headers, options);
    g_mime_format_options_free(options);
    if (!text) return CoreError::parse("не удалось собрать письмо");
    MimeMessage built{text, "<" + id + ">"};
    g_free(text);
    return built;
}

}  // namespace vrk::mail
