// GMime does the decoding (RFC 2231, transfer encodings) except for encoded
// words, which encoded_words.hpp reads; charset conversion is charsets.hpp's.
#include "core/mail/parse/mime_part.hpp"

#include "core/mail/parse/charsets.hpp"
#include "core/mail/parse/encoded_words.hpp"

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Trims only space, tab, CR and LF, and the result is a view into the caller's bytes. The
// emptiness test comes first in both loops because front() and back() on an empty view are
// undefined; a value of nothing but blanks ends as an empty view.
std::string_view strip_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Type and subtype as the Content-Type value writes them; an empty type when
// the value names none.
MediaType written_media_type(std::string_view value) {
    // Parameters go first, then a parenthesised comment: "Text/HTML (x); charset=a" becomes
    // "Text/HTML ". When the mark is absent find gives npos, and substr then keeps the whole
    // value.
    value = value.substr(0, value.find(';'));
    value = value.substr(0, value.find('('));
    const std::size_t slash = value.find('/');
    MediaType media;
    media.type = text::ascii_lower(strip_blanks(value.substr(0, slash)));
    // Without a slash the whole value is the type. The test matters because npos + 1 wraps to 0,
    // which would copy the type into the subtype as well.
    if (slash != std::string_view::npos) media.subtype = text::ascii_lower(strip_blanks(value.substr(slash + 1)));
    // A blank inside a token means the rest is not part of it.
    for (std::string* token : {&media.type, &media.subtype}) {
        const std::size_t blank = token->find_first_of(" \t\r\n");
        if (blank != std::string::npos) token->resize(blank);
    }
    return media;
}

// The byte array belongs to the stream, so its content is copied out while the stream is still
// alive. The length is passed explicitly because the content may hold zero bytes.
std::string stream_bytes(GMimeStream* stream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!bytes || bytes->len == 0) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// GMime drops the parameters of a Content-Type it finds invalid, as "text"
// without a subtype is; read again as text/plain they give the charset.
std::string charset_of_bare_text(GMimeObject* part) {
    // Answers only for a type of "text" with no subtype and at least one parameter; any other
    // value gives an empty string. "text; charset=koi8-r" is parsed again as "text/plain;
    // charset=koi8-r", since the cut at the semicolon keeps the semicolon itself.
    GMimeHeader* header = last_header(part, "Content-Type");
    if (!header) return {};
    const std::string value = header_text(header);
    const std::size_t semicolon = value.find(';');
    const MediaType media = written_media_type(value);
    if (semicolon == std::string::npos || media.type != "text" || !media.subtype.empty()) return {};
    const std::string as_plain = "text/plain" + value.substr(semicolon);
    auto type = take_object(g_mime_content_type_parse(letter_parser_options(), as_plain.c_str()));
    const char* charset = type ? g_mime_content_type_get_parameter(type.get(), "charset") : nullptr;
    // The charset pointer belongs to `type`; the returned string is a copy made before `type` is
    // released.
    return charset ? charset : "";
}

}  // namespace

GMimeParserOptions* letter_parser_options() {
    // Built once, on the first call, and kept for the life of the process; initialisation of a
    // local static is thread-safe. ensure_gmime() has to come before the first GMime call in here.
    static GMimeParserOptions* options = [] {
        ensure_gmime();
        GMimeParserOptions* made = g_mime_parser_options_new();
        // Headers written in raw 8-bit text without a charset.
        const char* fallback[] = {"utf-8", kUnlabelledHeaderCharset, nullptr};
        // The list ends with a null pointer, which is how GMime finds its end. UTF-8 stands first
        // because bytes in another charset rarely form valid UTF-8, so a wrong match there is
        // unlikely.
        g_mime_parser_options_set_fallback_charsets(made, fallback);
        return made;
    }();
    return options;
}

// The header as written wins over GMime's parsed type, which is asked only when the header is
// missing or names no type. "image" alone therefore gives "image" with an empty subtype, and
// callers must be ready for that.
MediaType part_media_type(GMimeObject* part) {
    if (GMimeHeader* header = last_header(part, "Content-Type")) {
        MediaType media = written_media_type(header_text(header));
        // "text" alone is no valid type, and RFC 2045 reads an invalid one as
        // text/plain; taking the written type is what keeps the text a body.
        if (media.type == "text" && media.subtype.empty()) media.subtype = "plain";
        if (!media.type.empty()) return media;
    }
    MediaType media;
    if (GMimeContentType* type = g_mime_object_get_content_type(part)) {
        if (const char* t = g_mime_content_type_get_media_type(type)) media.type = text::ascii_lower(t);
        if (const char* s = g_mime_content_type_get_media_subtype(type)) media.subtype = text::ascii_lower(s);
    }
    return media;
}

// Unlike part_media_type, this never asks GMime for its assumed type: an ordinary part without the
// header is read as text/plain there but named "application/octet-stream" here.
std::string part_mime_type(GMimeObject* part) {
    GMimeHeader* header = last_header(part, "Content-Type");
    // Inside a multipart/digest a part without the header is an attached letter.
    if (!header) return GMIME_IS_MESSAGE_PART(part) ? "message/rfc822" : "application/octet-stream";
    const MediaType media = written_media_type(header_text(header));
    if (media.type.empty()) return "application/octet-stream";
    if (media.type == "text" && media.subtype.empty()) return "text/plain";
    return media.type + "/" + (media.subtype.empty() ? std::string("octet-stream") : media.subtype);
}

// Walks from the end, so the first match is the last header of that name; with no headers the
// index starts at -1 and the loop is skipped. The name is copied into a string because a
// string_view need not end in a zero byte, which g_ascii_strcasecmp needs. The header returned
// still belongs to the object.
GMimeHeader* last_header(GMimeObject* object, std::string_view name) {
    GMimeHeaderList* headers = object ? g_mime_object_get_header_list(object) : nullptr;
    if (!headers) return nullptr;
    const std::string wanted(name);
    for (int i = g_mime_header_list_get_count(headers) - 1; i >= 0; --i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* header_name = g_mime_header_get_name(header);
        if (header_name && g_ascii_strcasecmp(header_name, wanted.c_str()) == 0) return header;
    }
    return nullptr;
}

std::string header_text(GMimeHeader* header) {
    const char* value = header ? g_mime_header_get_value(header) : nullptr;
    return value ? text::repair_utf8(value) : std::string();
}

// The view borrows the header's own memory, so it must not outlive the header or a change of its
// value.
std::string_view header_raw(GMimeHeader* header) {
    const char* value = header ? g_mime_header_get_raw_value(header) : nullptr;
    return value ? std::string_view(value) : std::string_view();
}

GObjectPtr<InternetAddressList> header_addresses(GMimeObject* object, std::string_view name) {
    auto list = take_object(internet_address_list_new());
    GMimeHeaderList* headers = object ? g_mime_object_get_header_list(object) : nullptr;
    if (!headers) return list;
    const std::string wanted(name);
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* header_name = g_mime_header_get_name(header);
        if (!header_name || g_ascii_strcasecmp(header_name, wanted.c_str()) != 0) continue;
        // Starts from the raw value, because encoded words have to be read by single_encoded_words
        // before GMime decodes them in its own way.
        const std::string value = single_encoded_words(header_raw(header));
        // The parser gives null when it finds no address, and such a header is skipped while the
        // others still count. Appending takes references to the addresses, so `parsed` can be
        // released after each round.
        if (auto parsed = take_object(internet_address_list_parse(letter_parser_options(), value.c_str())))
            internet_address_list_append(list.get(), parsed.get());
    }
    return list;
}

std::optional<std::string> part_file_name(GMimeObject* part) {
    // GMime's own reading of the parameters stands unless an encoded word in
    // them needs reading again.
    auto reread = [](GMimeHeader* header) {
        // Nothing comes back both for a missing header and for one without "=?"; either way the
        // caller goes on to ask GMime for the parameter it has already parsed.
        return header && header_raw(header).find("=?") != std::string_view::npos
                   ? std::optional<std::string>(single_encoded_words(header_raw(header)))
                   : std::nullopt;
    };
    std::optional<std::string> name;
    if (auto value = reread(last_header(part, "Content-Disposition"))) {
        auto disposition = take_object(g_mime_content_disposition_parse(letter_parser_options(), value->c_str()));
        // The parameter lives inside `disposition`, so it is copied into `name` before the block
        // ends. If the reread value holds no "filename", the search moves on to Content-Type.
        if (const char* n = disposition ? g_mime_content_disposition_get_parameter(disposition.get(), "filename") : nullptr)
            name = n;
    } else if (const char* n = g_mime_object_get_content_disposition_parameter(part, "filename")) {
        name = n;
    }
    // A "filename" that is present but empty still ends the search; only an absent one lets the
    // Content-Type "name" be tried.
    if (name) return text::repair_utf8(*name);
    if (auto value = reread(last_header(part, "Content-Type"))) {
        auto type = take_object(g_mime_content_type_parse(letter_parser_options(), value->c_str()));
        if (const char* n = type ? g_mime_content_type_get_parameter(type.get(), "name") : nullptr) name = n;
    } else if (const char* n = g_mime_object_get_content_type_parameter(part, "name")) {
        name = n;
    }
    if (!name) return std::nullopt;
    return text::repair_utf8(*name);
}

std::string part_content(GMimeObject* part) {
    const auto stream = take_object(g_mime_stream_mem_new());
    GMimeStream* mem = stream.get();
    if (GMIME_IS_PART(part)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        if (!content) return {};
        // Writing the data wrapper gives the decoded content. Writing the part itself, as is done
        // for an attached letter below, would give its headers and the still encoded body.
        g_mime_data_wrapper_write_to_stream(content, mem);
    } else if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* letter = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        if (!letter) return {};
        g_mime_object_write_to_stream(GMIME_OBJECT(letter), nullptr, mem);
    } else {
        return {};
    }
    return stream_bytes(mem);
}

std::string part_text(GMimeObject* part) {
    const std::string bytes = part_content(part);
    // GMime's charset parameter is used when it has one; otherwise the bare "text" case is tried,
    // and its answer may be an empty charset name, which is passed on as it is.
    if (const char* charset = g_mime_object_get_content_type_parameter(part, "charset"))
        return text_in_charset(bytes, charset);
    return text_in_charset(bytes, charset_of_bare_text(part));
}


}  // namespace vrk::mail
