/*
 * Reads, writes and normalises an account's server settings. Reading keeps the values as given,
 * and normalized builds a cleaned copy, so code that needs bare hosts and real ports must ask for
 * that copy.
 */
#include "core/mail/accounts/servers.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

std::string_view without_trailing_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

}  // namespace

// Users paste hosts from their provider's help page, often as a URL.
std::string strip_mail_url_scheme(std::string_view host) {
    host = text::trim(host);
    while (host.starts_with("imaps://")) host.remove_prefix(8);
    while (host.starts_with("smtps://")) host.remove_prefix(8);
    return text::to_lower(without_trailing_slashes(host));
}

void Servers::read(json::RecordReader& r) {
    // The key names must match those in write_json, or written settings could not be read back;
    // caldav alone is not required.
    r.required("imapHost", imap_host)
        .required("imapPort", imap_port)
        .required("smtpHost", smtp_host)
        .required("smtpPort", smtp_port)
        .defaulted("caldav", caldav);
}

void write_json(json::Writer& w, const Servers& servers) {
    w.begin_object()
        .field("imapHost", servers.imap_host)
        .field("imapPort", servers.imap_port)
        .field("smtpHost", servers.smtp_host)
        .field("smtpPort", servers.smtp_port)
        .field("caldav", servers.caldav)
        .end_object();
}

Result<std::optional<Servers>> Servers::from_arg(const json::Value& arg) {
    return json::read_json<std::optional<Servers>>(arg);
}

Servers Servers::normalized() const {
    Servers out;
    out.imap_host = strip_mail_url_scheme(imap_host);
    // Only 0 is replaced; another port, such as 1993, is kept.
    out.imap_port = imap_port == 0 ? 993 : imap_port;
    out.smtp_host = strip_mail_url_scheme(smtp_host);
    out.smtp_port = smtp_port == 0 ? 465 : smtp_port;
    const std::string_view caldav_address = without_trailing_slashes(text::trim(caldav));
    if (caldav_address.empty()) out.caldav.clear();
    else if (caldav_address.starts_with("http")) out.caldav = std::string(caldav_address);
    else out.caldav = "https://" + std::string(caldav_address);
    return out;
}

}  // namespace vrk::mail
