// Fuzzes the JSON record reader with the strict parser under it: any bytes as
// a stored or passed record (an event, a letter's attachment list, a letter to
// send, an account's servers), in the object or the array form. A refusal must
// be the JSON kind; a record read must be written and read back equal.
#include <string>
#include <string_view>

#include "core/calendar/event.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/mail/letters/attachment_info.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/accounts/servers.hpp"
#include "fuzz/fuzz_target.hpp"

namespace vrk::fuzz {
namespace {

// A record read from the bytes, written in its own form and read again from
// that text, must come back equal.
template <class T, class Write, class Read>
Finding round_trip(std::string_view what, const Result<T>& read, Write write, Read read_text) {
    if (!read) {
        if (read.error().kind() != CoreError::Kind::Json) return std::string(what) + " failed with a kind other than Json";
        return std::nullopt;
    }
    const std::string written = write(*read);
    const Result<T> again = read_text(written);
    if (!again) return std::string(what) + " written is unreadable: " + again.error().detail();
    if (!(*again == *read)) return std::string(what) + " reads back changed";
    return std::nullopt;
}

}  // namespace

Finding json_record(std::string_view bytes) {
    using mail::AttachmentInfo;
    using mail::Outgoing;
    using mail::Servers;

    const auto parsed = json::parse_strict(bytes);
    if (!parsed) {
        if (parsed.error().kind() != CoreError::Kind::Json) return "parse_strict failed with a kind other than Json";
        return std::nullopt;
    }

    if (Finding f = round_trip<calendar::Event>(
            "an event", json::read_record<calendar::Event>(*parsed), [](const auto& e) { return e.to_json(); },
            [](std::string_view text) { return calendar::Event::from_json(text); }))
        return f;
    if (Finding f = round_trip<std::vector<AttachmentInfo>>(
            "an attachment list", json::read_json<std::vector<AttachmentInfo>>(*parsed),
            [](const auto& list) { return AttachmentInfo::list_to_json(list); },
            [](std::string_view text) { return AttachmentInfo::list_from_json(text); }))
        return f;
    if (Finding f = round_trip<Outgoing>(
            "a letter to send", Outgoing::from_arg(*parsed), [](const auto& o) { return o.serialize(); },
            [](std::string_view text) { return Outgoing::deserialize(text); }))
        return f;
    return round_trip<std::optional<Servers>>(
        "servers", Servers::from_arg(*parsed),
        [](const auto& s) { return s ? json::to_json_text(*s) : std::string("null"); },
        [](std::string_view text) -> Result<std::optional<Servers>> {
            auto value = json::parse_strict(text);
            if (!value) return std::move(value).error();
            return Servers::from_arg(*value);
        });
}

}  // namespace vrk::fuzz
