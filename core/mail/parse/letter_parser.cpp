// GMime reads the message; the choices on top of it are ours: which address is
// the sender, which parts are the bodies (RFC 8621), which inline images are
// embedded, which part is the calendar. Every text that leaves here is valid
// UTF-8 whatever the letter held.
#include "core/mail/parse/letter_parser.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/mail/parse/body_structure.hpp"
#include "core/mail/parse/cid_addresses.hpp"
#include "core/mail/parse/encoded_words.hpp"
#include "core/mail/parse/header_ends.hpp"
#include "core/mail/parse/header_lists.hpp"
#include "core/mail/parse/html_text.hpp"
#include "core/mail/parse/letter_class.hpp"
#include "core/mail/parse/mime_part.hpp"
#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr std::string_view kNoSubject = "(без темы)";
constexpr std::string_view kUnnamedAttachment = "вложение";
constexpr std::string_view kNotMime = "не MIME";
// Larger inline images stay behind their cid: address, so one letter cannot
// swell the stored HTML by more than this per image.
constexpr std::size_t kMaxEmbeddedImageBytes = 3 * 1024 * 1024;
// A letter that names one image thousands of times would otherwise grow its
// HTML without bound; past this size the remaining cid: addresses stay.
constexpr std::size_t kMaxEmbeddedHtmlBytes = 32 * 1024 * 1024;

// A parsed message and what keeps it alive, released in reverse order.
struct ParsedSource {
    GObjectPtr<GMimeStream> stream;
    GObjectPtr<GMimeParser> parser;
    GObjectPtr<GMimeMessage> message;
    GMimeMessage* letter() const { return message.get(); }
};

struct ParserOptionsFree {
    void operator()(GMimeParserOptions* options) const { g_mime_parser_options_free(options); }
};

void note_line_not_header(gint64 offset, GMimeParserWarning warning, const gchar*, gpointer lines) {
    if (warning == GMIME_CRIT_INVALID_HEADER_NAME)
        static_cast<std::vector<std::int64_t>*>(lines)->push_back(static_cast<std::int64_t>(offset));
}

bool parse_once(std::string_view raw, ParsedSource& source, std::vector<std::int64_t>* not_headers) {
    source.message.reset();
    source.parser.reset();
    source.stream.reset();
    std::unique_ptr<GMimeParserOptions, ParserOptionsFree> options(g_mime_parser_options_clone(letter_parser_options()));
    if (not_headers) g_mime_parser_options_set_warning_callback(options.get(), note_line_not_header, not_headers);
    source.stream.reset(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    source.parser.reset(g_mime_parser_new_with_stream(source.stream.get()));
    g_mime_parser_set_format(source.parser.get(), GMIME_FORMAT_MESSAGE);
    source.message.reset(g_mime_parser_construct_message(source.parser.get(), options.get()));
    return source.message != nullptr;
}

// A letter whose headers run into its text is read again with each header
// block ended where its first line that is no header stands.
bool parse_source(std::string_view raw, ParsedSource& source) {
    ensure_gmime();
    std::vector<std::int64_t> not_headers;
    if (!parse_once(raw, source, &not_headers)) return false;
    if (not_headers.empty()) return true;
    const auto repaired = with_header_ends(raw, std::move(not_headers));
    return !repaired || parse_once(*repaired, source, nullptr);
}

// The mailboxes of an address list in order, those inside groups included.
void collect_mailboxes(InternetAddressList* list, std::vector<InternetAddress*>& out, int depth = 0) {
    if (!list || depth > 1) return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) out.push_back(address);
        else if (INTERNET_ADDRESS_IS_GROUP(address))
            collect_mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out, depth + 1);
    }
}

std::string mailbox_address(InternetAddress* address) {
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    return addr ? text::repair_utf8(addr) : std::string();
}

std::string mailbox_name(InternetAddress* address) {
    const char* name = internet_address_get_name(address);
    return name ? text::repair_utf8(name) : std::string();
}

std::string joined_addresses(InternetAddressList* list) {
    std::vector<InternetAddress*> mailboxes;
    collect_mailboxes(list, mailboxes);
    std::string joined;
    for (InternetAddress* mailbox : mailboxes) {
        const std::string addr = mailbox_address(mailbox);
        if (addr.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += addr;
    }
    return joined;
}

void read_sender(GMimeObject* top, ParsedLetter& parsed) {
    const auto from = header_addresses(top, "From");
    std::vector<InternetAddress*> mailboxes;
    collect_mailboxes(from.get(), mailboxes);
    if (mailboxes.empty()) return;
    parsed.from_addr = mailbox_address(mailboxes.front());
    parsed.from_name = mailbox_name(mailboxes.front());
    if (parsed.from_name.empty()) parsed.from_name = parsed.from_addr;
}

std::vector<std::string> header_ids(GMimeObject* object, std::string_view name) {
    GMimeHeader* header = last_header(object, name);
    if (!header) return header_text_list(std::nullopt);
    return header_text_list(text::repair_utf8(header_raw(header)));
}

// A header value for the bulk markers: trimmed, and absent when it is not UTF-8.
std::optional<std::string> marker_value(GMimeObject* object, std::string_view name) {
    GMimeHeader* header = last_header(object, name);
    if (!header) return std::nullopt;
    const std::string_view raw = header_raw(header);
    if (!text::is_valid_utf8(raw)) return std::nullopt;
    return std::string(text::trim(raw));
}

BulkMarkers read_bulk_markers(GMimeObject* top) {
    BulkMarkers markers;
    markers.precedence = marker_value(top, "Precedence");
    markers.auto_submitted = marker_value(top, "Auto-Submitted");
    markers.has_list_unsubscribe = marker_value(top, "List-Unsubscribe").has_value();
    markers.has_list_id = marker_value(top, "List-Id").has_value();
    return markers;
}

// Decoded texts of body parts; the same part is often both bodies' first.
class PartTexts {
public:
    const std::string& of(GMimeObject* part) {
        auto found = texts_.find(part);
        if (found == texts_.end()) found = texts_.emplace(part, part_text(part)).first;
        return found->second;
    }

private:
    std::unordered_map<GMimeObject*, std::string> texts_;
};

std::string body_as_text(GMimeObject* part, PartTexts& texts) {
    const MediaType media = part_media_type(part);
    if (media.is("text", "html")) return html_to_text(texts.of(part));
    if (media.type == "text") return texts.of(part);
    return {};
}

std::string body_as_html(GMimeObject* part, PartTexts& texts) {
    const MediaType media = part_media_type(part);
    if (media.is("text", "html")) return texts.of(part);
    if (media.type == "text") return text_to_html(texts.of(part));
    return {};
}

// Every part of a body list in order, not only the first: in multipart/mixed
// a letter may carry its text in several inline parts (the writer's text, a
// forwarded one, a footer), and each must reach the reader. Parts that give no
// text here (inline images) are skipped. In text each further part starts
// after a blank line, in HTML after a line break.
std::string joined_body(const std::vector<GMimeObject*>& parts, PartTexts& texts,
                        std::string (*as_body)(GMimeObject*, PartTexts&), bool html) {
    std::string body;
    for (GMimeObject* part : parts) {
        const std::string piece = as_body(part, texts);
        if (piece.empty()) continue;
        if (!body.empty() && html) body += "<br>\n";
        if (!body.empty() && !html) body += body.ends_with('\n') ? "\n" : "\n\n";
        body += piece;
    }
    return body;
}

// The image parts of the letter by content id; the first part wins when two
// name the same id, as it would in a renderer reading the parts in order.
std::unordered_map<std::string, GMimeObject*> inline_images(GMimeMessage* letter) {
    std::unordered_map<std::string, GMimeObject*> images;
    for (GMimeObject* part : letter_parts(letter)) {
        if (!GMIME_IS_PART(part)) continue;
        GMimeHeader* content_id = last_header(part, "Content-ID");
        if (!content_id || part_media_type(part).type != "image") continue;
        const std::string value = header_text(content_id);
        std::string_view id = text::trim(value);
        while (!id.empty() && (id.front() == '<' || id.front() == '>')) id.remove_prefix(1);
        while (!id.empty() && (id.back() == '<' || id.back() == '>')) id.remove_suffix(1);
        if (!id.empty()) images.emplace(std::string(id), part);
    }
    return images;
}

void embed_inline_images(GMimeMessage* letter, std::string& html) {
    if (html.find("cid:") == std::string::npos) return;
    const auto images = inline_images(letter);
    const auto data_address_of = [&images](std::string_view id) -> std::optional<std::string> {
        const auto found = images.find(std::string(id));
        if (found == images.end()) return std::nullopt;
        const std::string content = part_content(found->second);
        if (content.empty() || content.size() > kMaxEmbeddedImageBytes) return std::nullopt;
        return "data:" + part_mime_type(found->second) + ";base64," + text::base64_encode(content);
    };
    embed_cid_addresses(html, data_address_of, kMaxEmbeddedHtmlBytes);
}

bool is_calendar_part(GMimeObject* part) {
    if (part_media_type(part).is("text", "calendar")) return true;
    const auto name = part_file_name(part);
    return name && text::to_lower(*name).ends_with(".ics");
}

std::optional<std::string> calendar_text(GMimeMessage* letter) {
    for (GMimeObject* part : letter_parts(letter)) {
        if (!is_calendar_part(part)) continue;
        if (GMIME_IS_MULTIPART(part)) return std::string();
        if (GMIME_IS_PART(part) && part_media_type(part).type == "text") return part_text(part);
        return text::repair_utf8(part_content(part));
    }
    return std::nullopt;
}

std::string attachment_name(GMimeObject* part) {
    return part_file_name(part).value_or(std::string(kUnnamedAttachment));
}

std::vector<AttachmentInfo> attachment_infos(const std::vector<GMimeObject*>& parts) {
    std::vector<AttachmentInfo> infos;
    infos.reserve(parts.size());
    for (GMimeObject* part : parts) {
        AttachmentInfo info;
        info.name = attachment_name(part);
        info.size = GMIME_IS_MULTIPART(part) ? 0 : static_cast<std::int64_t>(part_content(part).size());
        info.mime = part_mime_type(part);
        infos.push_back(std::move(info));
    }
    return infos;
}

}  // namespace

Result<ParsedLetter> parse_letter(std::uint32_t uid, std::string_view raw, bool seen, std::int64_t fallback_date,
                                  std::int64_t size, bool full_loaded) {
    ParsedSource source;
    if (!parse_source(raw, source)) return CoreError::parse("uid " + std::to_string(uid) + ": " + std::string(kNotMime));
    GMimeMessage* letter = source.letter();
    GMimeObject* top = GMIME_OBJECT(letter);

    ParsedLetter parsed;
    read_sender(top, parsed);
    parsed.to_addrs = joined_addresses(header_addresses(top, "To").get());
    parsed.cc_addrs = joined_addresses(header_addresses(top, "Cc").get());

    const BodyStructure structure = body_structure(letter);
    PartTexts texts;
    parsed.body_text = joined_body(structure.text_body, texts, body_as_text, false);
    const bool has_html = std::any_of(structure.html_body.begin(), structure.html_body.end(),
                                      [](GMimeObject* part) { return part_media_type(part).is("text", "html"); });
    if (has_html) {
        parsed.body_html = joined_body(structure.html_body, texts, body_as_html, true);
        embed_inline_images(letter, *parsed.body_html);
    }
    parsed.attachments = attachment_infos(structure.attachments);

    parsed.refs = header_ids(top, "In-Reply-To");
    const auto references = header_ids(top, "References");
    parsed.refs.insert(parsed.refs.end(), references.begin(), references.end());
    parsed.refs.erase(std::unique(parsed.refs.begin(), parsed.refs.end()), parsed.refs.end());

    parsed.ics = calendar_text(letter);

    GMimeHeader* subject = last_header(top, "Subject");
    parsed.subject = subject ? decode_header_text(header_raw(subject)) : std::string(kNoSubject);

    parsed.letter_class = std::string(classify_with_headers(read_bulk_markers(top), parsed.from_addr, parsed.from_name,
                                                            parsed.subject, parsed.body_text, parsed.body_html));

    const auto ids = header_ids(top, "Message-ID");
    if (!ids.empty()) parsed.message_id = ids.back();

    GDateTime* date = g_mime_message_get_date(letter);
    parsed.date = date ? static_cast<std::int64_t>(g_date_time_to_unix(date)) : fallback_date;

    parsed.uid = uid;
    parsed.size = size;
    parsed.seen = seen;
    parsed.full_loaded = full_loaded;
    return parsed;
}

Result<std::vector<AttachmentFile>> extract_attachments(std::string_view raw) {
    ParsedSource source;
    if (!parse_source(raw, source)) return CoreError::parse(std::string(kNotMime));
    std::vector<AttachmentFile> files;
    for (GMimeObject* part : body_structure(source.letter()).attachments) {
        AttachmentFile file;
        file.name = attachment_name(part);
        file.mime = part_mime_type(part);
        const std::string content = part_content(part);
        file.bytes.assign(content.begin(), content.end());
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace vrk::mail
