// Fuzzes the SMTP reply reader: any bytes as what a server sends, cut into
// lines at CR LF as the client reads them. Each line goes into the reply being
// read until a line ends it or is refused (the client then stops, so does
// this); each whole reply must have its code and its lines, and the
// capabilities read from it as an EHLO answer must be upper-case names.
#include <string>
#include <string_view>

#include "core/mail/smtp/smtp_reply.hpp"
#include "fuzz/fuzz_target.hpp"

namespace vrk::fuzz {
namespace {

Finding check_reply(const mail::smtp::Reply& reply) {
    if (reply.code < 0 || reply.code > 999) return "a reply code of more than three digits";
    if (reply.lines.empty()) return "a reply without lines";
    if (!reply.text().starts_with(std::to_string(reply.code))) return "the reply's text does not begin with its code";
    for (const std::string& capability : mail::smtp::ehlo_capabilities(reply)) {
        for (char c : capability)
            if (c >= 'a' && c <= 'z') return "capability \"" + capability + "\" is not upper-cased";
        if (capability.starts_with("AUTH ") && (capability.size() == 5 || capability.find(' ', 5) != std::string::npos))
            return "mechanism \"" + capability + "\" is empty or holds a space";
    }
    return std::nullopt;
}

}  // namespace

Finding smtp_reply(std::string_view bytes) {
    mail::smtp::Reply reply;
    for (std::size_t at = 0;;) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string_view::npos) return std::nullopt;  // the client would wait for the rest
        auto last = mail::smtp::add_reply_line(reply, bytes.substr(at, end - at));
        at = end + 2;
        if (!last) {
            if (last.error().kind() != CoreError::Kind::Imap) return "a refused line with a kind other than Imap";
            return std::nullopt;
        }
        if (!*last) continue;
        if (Finding finding = check_reply(reply)) return finding;
        reply = {};
    }
}

}  // namespace vrk::fuzz
