// The letter the user sends now, schedules for later or gets back when a
// scheduled sending is cancelled, with its attached files; and a file attached
// to a meeting invitation. JSON forms only: addresses, data and the calendar
// text are judged by the code that sends them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::mail {

struct OutAttachment {
    static constexpr std::string_view kDecodingName = "OutAttachment";

    std::string name;  // the file name the recipient sees
    std::string mime;
    std::string data;  // canonical base64

    // The file's bytes; data that is not canonical base64 fails with
    // CoreError::Parse "вложение «name»: " and the decoder's reason.
    Result<std::vector<std::uint8_t>> content() const;
    std::string serialize() const;

    void read(json::RecordReader& r);
    bool operator==(const OutAttachment&) const = default;
};

void write_json(json::Writer& w, const OutAttachment& attachment);

struct Outgoing {
    static constexpr std::string_view kDecodingName = "Outgoing";

    std::string to;  // addresses separated by "," or ";"
    std::string cc;
    std::string subject;
    std::string body;
    std::optional<std::string> html;
    std::optional<std::string> in_reply_to;
    std::vector<std::string> references;
    std::vector<OutAttachment> attachments;
    std::optional<std::int64_t> forward_of;  // stored letter whose attachments follow ours
    std::optional<std::string> calendar;     // a whole VCALENDAR text
    std::optional<std::string> from_addr;    // a shared mailbox of the account

    // The compact JSON kept in scheduled.payload and answered by a cancel.
    std::string serialize() const;
    // Reads scheduled.payload; only white space may follow the value.
    static Result<Outgoing> deserialize(std::string_view text);
    // Reads the command argument `out`.
    static Result<Outgoing> from_arg(const json::Value& arg);

    void read(json::RecordReader& r);
    bool operator==(const Outgoing&) const = default;
};

// All eleven keys in declared order; absent values as null.
void write_json(json::Writer& w, const Outgoing& letter);

struct NewInviteFile {
    static constexpr std::string_view kDecodingName = "NewInviteFile";

    std::string name;
    std::string mime;  // blank means "application/octet-stream"
    std::string data;  // base64, or "staged:" and the id of an upload staged earlier

    // Reads the command argument `files`, given as null when absent: nothing
    // then, otherwise the list.
    static Result<std::optional<std::vector<NewInviteFile>>> list_from_arg(const json::Value& arg);

    void read(json::RecordReader& r);
    bool operator==(const NewInviteFile&) const = default;
};

}  // namespace vrk::mail
