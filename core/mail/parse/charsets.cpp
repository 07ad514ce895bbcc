// Conversion goes through ICU, whose converters substitute U+FFFD for what
// they cannot read, so a wrongly labelled letter still gives text; GMime's
// table of charset aliases catches the names ICU does not know.
#include "core/mail/parse/charsets.hpp"

#include <gmime/gmime.h>
#include <unicode/ucnv.h>

#include <optional>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

bool is_utf8_label(std::string_view charset) {
    const std::string name = text::ascii_lower(charset);
    return name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968";
}

// An empty result means that ICU could not open the charset name or could not convert, which tells
// the caller to try another reading.
std::optional<std::string> convert_with(const char* charset, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    // A first guess at the output size: 10 source bytes get 46. When the guess is too small, ICU
    // still returns the full length, which sizes the second attempt.
    std::string out(bytes.size() * 3 + 16, '\0');
    status = U_ZERO_ERROR;
    auto written = ucnv_toAlgorithmic(UCNV_UTF8, converter, out.data(), static_cast<int32_t>(out.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(written), '\0');
        // ICU functions return at once when handed a failed status, so the overflow must be
        // cleared before converting again.
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        written = ucnv_toAlgorithmic(UCNV_UTF8, converter, out.data(), static_cast<int32_t>(out.size()),
                                     bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    }
    ucnv_close(converter);
    // An output that fills the buffer exactly leaves no room for a terminating zero. ICU warns
    // about that, but the text is complete, since its length comes from the return value.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return text::repair_utf8(out);
}

}  // namespace

std::string text_in_charset(std::string_view bytes, std::string_view charset) {
    // ASCII labels take the UTF-8 path too, so 8-bit UTF-8 under such a label stays readable.
    if (charset.empty() || is_utf8_label(charset)) return text::repair_utf8(bytes);
    const std::string name(charset);
    if (auto text = convert_with(name.c_str(), bytes)) return std::move(*text);
    if (const char* known = g_mime_charset_iconv_name(name.c_str())) {
        if (auto text = convert_with(known, bytes)) return std::move(*text);
    }
    return text::repair_utf8(bytes);
}

std::string unlabelled_header_text(std::string_view bytes) {
    // Validity is tested first because UTF-8 bytes also read as Windows Cyrillic: D0 9F is "П" in
    // UTF-8 but would come out as "Рџ".
    if (text::is_valid_utf8(bytes)) return std::string(bytes);
    return text_in_charset(bytes, kUnlabelledHeaderCharset);
}

}  // namespace vrk::mail
