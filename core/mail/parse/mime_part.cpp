// GMime does the decoding (encoded words, RFC 2231, transfer encodings); charset
// conversion of bodies goes through ICU, whose converters substitute U+FFFD for
// what they cannot read, so a wrongly labelled letter still gives text.
#include "core/mail/parse/mime_part.hpp"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <array>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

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
    value = value.substr(0, value.find(';'));
    value = value.substr(0, value.find('('));
    const std::size_t slash = value.find('/');
    MediaType media;
    media.type = text::ascii_lower(strip_blanks(value.substr(0, slash)));
    if (slash != std::string_view::npos) media.subtype = text::ascii_lower(strip_blanks(value.substr(slash + 1)));
    // A blank inside a token means the rest is not part of it.
    for (std::string* token : {&media.type, &media.subtype}) {
        const std::size_t blank = token->find_first_of(" \t\r\n");
        if (blank != std::string::npos) token->resize(blank);
    }
    return media;
}

std::string stream_bytes(GMimeStream* stream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!bytes || bytes->len == 0) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

bool is_utf8_label(std::string_view charset) {
    const std::string name = text::ascii_lower(charset);
    return name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968";
}

std::optional<std::string> convert_with(const char* charset, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    std::string out(bytes.size() * 3 + 16, '\0');
    status = U_ZERO_ERROR;
    auto written = ucnv_toAlgorithmic(UCNV_UTF8, converter, out.data(), static_cast<int32_t>(out.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(written), '\0');
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        written = ucnv_toAlgorithmic(UCNV_UTF8, converter, out.data(), static_cast<int32_t>(out.size()),
                                     bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    }
    ucnv_close(converter);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return text::repair_utf8(out);
}

}  // namespace

GMimeParserOptions* letter_parser_options() {
    static GMimeParserOptions* options = [] {
        ensure_gmime();
        GMimeParserOptions* made = g_mime_parser_options_new();
        // Headers written in raw 8-bit text without a charset: UTF-8 first, then
        // the Windows Cyrillic code page our correspondents' older mailers use.
        const char* fallback[] = {"utf-8", "windows-1251", nullptr};
        g_mime_parser_options_set_fallback_charsets(made, fallback);
        return made;
    }();
    return options;
}

MediaType part_media_type(GMimeObject* part) {
    if (GMimeHeader* header = last_header(part, "Content-Type")) {
        MediaType media = written_media_type(header_text(header));
        if (!media.type.empty()) return media;
    }
    MediaType media;
    if (GMimeContentType* type = g_mime_object_get_content_type(part)) {
        if (const char* t = g_mime_content_type_get_media_type(type)) media.type = text::ascii_lower(t);
        if (const char* s = g_mime_content_type_get_media_subtype(type)) media.subtype = text::ascii_lower(s);
    }
    return media;
}

std::string part_mime_type(GMimeObject* part) {
    GMimeHeader* header = last_header(part, "Content-Type");
    if (!header) return "application/octet-stream";
    const MediaType media = written_media_type(header_text(header));
    if (media.type.empty()) return "application/octet-stream";
    return media.type + "/" + (media.subtype.empty() ? std::string("octet-stream") : media.subtype);
}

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

std::string_view header_raw(GMimeHeader* header) {
    const char* value = header ? g_mime_header_get_raw_value(header) : nullptr;
    return value ? std::string_view(value) : std::string_view();
}

std::optional<std::string> part_file_name(GMimeObject* part) {
    const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!name) name = g_mime_object_get_content_type_parameter(part, "name");
    if (!name) return std::nullopt;
    return text::repair_utf8(name);
}

std::string part_content(GMimeObject* part) {
    const auto stream = take_object(g_mime_stream_mem_new());
    GMimeStream* mem = stream.get();
    if (GMIME_IS_PART(part)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        if (!content) return {};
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
    const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
    if (!charset || is_utf8_label(charset)) return text::repair_utf8(bytes);
    if (auto text = convert_with(charset, bytes)) return std::move(*text);
    if (const char* known = g_mime_charset_iconv_name(charset)) {
        if (auto text = convert_with(known, bytes)) return std::move(*text);
    }
    return text::repair_utf8(bytes);
}


}  // namespace vrk::mail
