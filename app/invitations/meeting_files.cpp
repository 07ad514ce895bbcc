/*
 * Checks a meeting's files one by one and decodes them, stopping at the first that breaks a rule.
 * Names are refused when unusable, while a bad MIME type is merely replaced. Sizes are measured on
 * the decoded bytes, and the caller gets either the complete list or an error, not a partial list.
 */
#include "app/invitations/meeting_files.hpp"

#include <string>
#include <string_view>

#include "core/text/unicode.hpp"

namespace vrk::invitations {
namespace {

constexpr std::size_t kNameCharsAtMost = 180;
constexpr std::size_t kMimeBytesAtMost = 128;

// A name shows in letters and becomes a file name on the attendees' disks:
// no control characters (C0, DEL, C1) and no path separators.
bool usable_name(std::string_view name) {
    if (name.empty() || text::char_count(name) > kNameCharsAtMost) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Without the unsigned cast, where char is signed, every byte from 0x80 up would be
        // negative, fall below 0x20 and get Cyrillic names refused.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) return false;
    }
    return true;
}

std::string usable_mime(std::string_view given) {
    const std::string_view mime = text::trim(given);
    bool visible = !mime.empty() && mime.size() <= kMimeBytesAtMost;
    // Printable ASCII without the space, so "text/plain" stays but "text/plain; charset=utf-8"
    // falls back to the generic type.
    for (const char ch : mime) visible = visible && ch >= 33 && ch <= 126;
    return visible ? std::string(mime) : std::string("application/octet-stream");
}

}  // namespace

Result<std::vector<calendar::NewEventFile>> decode_event_files(const std::vector<mail::OutAttachment>& files,
                                                               commands::StagedUploads* uploads) {
    if (files.size() > kMeetingFilesAtMost)
        return CoreError::other("к одной встрече можно добавить не более 10 файлов");
    std::vector<calendar::NewEventFile> out;
    std::int64_t total = 0;
    for (const auto& file : files) {
        const std::string name(text::trim(file.name));
        if (!usable_name(name)) return CoreError::other("неверное имя файла во вложениях встречи");
        // The name is checked first, so a bad one refuses the file before its staged upload is
        // taken. Uploads taken for earlier files of the list are not put back when a later file is
        // refused.
        VRK_TRY_ASSIGN(auto bytes, commands::attachment_bytes(uploads, file.data));
        const auto size = static_cast<std::int64_t>(bytes.size());
        if (size == 0 || size > kMeetingFileBytesAtMost)
            return CoreError::other("вложение «" + name + "» должно быть от 1 байта до 10 МБ");
        // A running total: two files of 10485760 bytes reach exactly 20971520 and pass, one more
        // byte in a third is refused.
        total += size;
        if (total > kMeetingBytesAtMost)
            return CoreError::other("общий размер вложений встречи не должен превышать 20 МБ");
        out.push_back({name, usable_mime(file.mime), std::move(bytes)});
    }
    return out;
}

}  // namespace vrk::invitations
