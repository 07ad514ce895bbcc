/*
 * Chooses a Content-Type from the first bytes of a body and, if they tell nothing, from the
 * extension of the requested path. Signatures are tried in a fixed order with the HTML guess last,
 * and the first match decides. Content outranks the name, so an HTML page served as the fallback
 * for a missing ".js" file can still be labelled as HTML.
 */
#include "app/window/content_type.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/text/ascii_case.hpp"

namespace vrk::window {
namespace {

// The size is checked first because substr throws when the offset lies beyond the end.
bool starts(std::string_view bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

bool starts_no_case(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && text::equal_ignoring_ascii_case(bytes.substr(0, prefix.size()), prefix);
}

// A document that opens with one of the usual tags after white space.
bool looks_like_html(std::string_view bytes) {
    while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\n' ||
                              bytes.front() == '\r' || bytes.front() == '\f'))
        bytes.remove_prefix(1);
    static constexpr std::string_view kTags[] = {
        "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
        "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR", "<P",  "<!--",
    };
    for (auto tag : kTags) {
        // The tag must be followed by at least one more byte, which is read next. That byte keeps
        // "<B" from matching "<BODY>": the "O" fails the test, and the later "<BODY" entry matches
        // on ">".
        if (!starts_no_case(bytes, tag) || bytes.size() == tag.size()) continue;
        const char after = bytes[tag.size()];
        if (after == ' ' || after == '>') return true;
    }
    return false;
}

std::optional<std::string_view> by_signature(std::string_view b) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes in the literal. Without it the text would end at the
    // first zero, here leaving an empty prefix that matches every file.
    if (starts(b, "\0asm\x01\0\0\0"sv)) return "application/wasm";
    // The literal is split because "E" is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    if (starts(b, "\x7f" "ELF")) return "application/x-executable";
    if (starts(b, "MZ")) return "application/vnd.microsoft.portable-executable";
    if (starts(b, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts(b, "\xff\xd8\xff")) return "image/jpeg";
    if (starts(b, "GIF87a") || starts(b, "GIF89a")) return "image/gif";
    // RIFF is a shared container: four bytes of size follow the mark, and the actual format is
    // named at offset 8, so both places are tested.
    if (starts(b, "RIFF") && starts(b, "WEBP", 8)) return "image/webp";
    if (starts(b, "RIFF") && starts(b, "WAVE", 8)) return "audio/x-wav";
    if (starts(b, "RIFF") && starts(b, "AVI ", 8)) return "video/x-msvideo";
    if (starts(b, "\0\0\x01\0"sv)) return "image/vnd.microsoft.icon";
    // An MP4 file starts with a four-byte box size, so its mark is looked for at offset 4.
    if (starts(b, "ftyp", 4)) return "video/mp4";
    if (starts(b, "\x1a\x45\xdf\xa3")) return "video/webm";
    if (starts(b, "OggS")) return "audio/ogg";
    if (starts(b, "ID3") || starts(b, "\xff\xfb")) return "audio/mpeg";
    if (starts(b, "fLaC")) return "audio/x-flac";
    if (starts(b, "wOFF") || starts(b, "wOF2")) return "application/font-woff";
    if (starts(b, "\0\x01\0\0\0"sv) || starts(b, "OTTO")) return "application/font-sfnt";
    if (starts(b, "%PDF")) return "application/pdf";
    if (starts(b, "PK\x03\x04")) return "application/zip";
    if (starts(b, "\x1f\x8b")) return "application/gzip";
    if (starts(b, "7z\xbc\xaf\x27\x1c")) return "application/x-7z-compressed";
    if (starts(b, "Rar!\x1a\x07")) return "application/vnd.rar";
    if (starts(b, "<?xml ")) return "text/xml";
    if (starts(b, "#!")) return "text/x-shellscript";
    if (looks_like_html(b)) return "text/html";
    return std::nullopt;
}

std::string_view by_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    // Page routes such as "inbox" have no dot and are served from an HTML fallback, so HTML is the
    // default here and for unknown extensions.
    if (dot == std::string_view::npos) return "text/html";
    // The comparison is case-sensitive and takes everything after the last dot, so "app.min.js" is
    // looked up as "js", while "JS" finds no entry.
    const std::string_view ext = path.substr(dot + 1);
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    for (auto [name, type] : kTypes)
        if (ext == name) return type;
    return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view requested_path, std::string_view bytes) {
    // SVG files skip the signatures because one that opens with "<?xml " would be labelled
    // text/xml instead of image/svg+xml.
    if (!requested_path.ends_with(".svg"))
        if (auto type = by_signature(bytes)) return *type;
    return by_extension(requested_path);
}

}  // namespace vrk::window
