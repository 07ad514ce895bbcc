// The letter parser: the raw source of a letter as an IMAP server delivers it
// becomes the record the store keeps (ParsedLetter), or the list of its
// attachments with their bytes. Damaged letters give what could be read; only
// bytes that are no Internet message at all are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/attachment_info.hpp"
#include "core/store/index_words.hpp"

namespace vrk::mail {

struct ParsedLetter {
    std::uint32_t uid = 0;
    std::string from_name;  // the sender's display name, or its address without one
    std::string from_addr;  // as written (the store lower-cases it)
    std::string to_addrs;   // the addresses of To joined with ", ", names left out
    std::string subject;    // "(без темы)" when the letter has none
    std::string body_text;
    std::string cc_addrs;
    std::vector<std::string> refs;  // In-Reply-To ids, then References ids
    std::vector<AttachmentInfo> attachments;
    std::string letter_class;  // "person", "notification" or "newsletter"
    std::optional<std::string> message_id;
    // The HTML body as received, inline images embedded as data addresses. It
    // is never cleaned: whoever renders it must treat it as hostile.
    std::optional<std::string> body_html;
    std::optional<std::string> ics;  // the first calendar part
    std::int64_t date = 0;           // Unix seconds, UTC
    std::int64_t size = 0;
    bool seen = false;
    bool full_loaded = false;
    // Subject, body_text, from_name and to_addrs as the full-text index splits
    // them, when split where the letter was parsed; empty otherwise.
    std::vector<store::SplitWords> index_words;
};

// One attachment with its content.
struct AttachmentFile {
    std::string name;
    std::string mime;
    std::vector<std::uint8_t> bytes;
};

// Parses a letter. `fallback_date` stands in when the Date header is missing or
// unreadable; uid, size, seen and full_loaded are the caller's and are copied.
// Fails with "разбор письма: uid N: не MIME" when the bytes are no message.
Result<ParsedLetter> parse_letter(std::uint32_t uid, std::string_view raw, bool seen, std::int64_t fallback_date,
                                  std::int64_t size, bool full_loaded);

// The attachments with their bytes, in the order of ParsedLetter::attachments,
// so a position in the stored list finds its file. Fails with
// "разбор письма: не MIME" when the bytes are no message.
Result<std::vector<AttachmentFile>> extract_attachments(std::string_view raw);

}  // namespace vrk::mail
