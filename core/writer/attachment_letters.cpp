/*
 * Picks the newest letters that have attachments and names the files in them that gave no text,
 * leaving out calendar files and small pictures.
 */
#include "core/writer/attachment_letters.hpp"

#include <algorithm>
#include <set>

#include "core/text/unicode.hpp"

namespace vrk::writer {
namespace {

bool small_picture(const mail::AttachmentInfo& file, std::string_view lower_name) {
    const bool picture = lower_name.ends_with(".png") || lower_name.ends_with(".jpg") ||
                         lower_name.ends_with(".jpeg") || lower_name.ends_with(".gif");
    // lower_name must already be in lower case. A picture of exactly kSmallPictureBytes isn't
    // small.
    return picture && file.size < kSmallPictureBytes;
}

}  // namespace

std::vector<std::size_t> attachment_letters(std::span<const mail::MessageDetail> letters) {
    std::vector<std::size_t> places;
    // The index is tested before it is decremented, so the body sees the last place down to 0 and
    // no wrapped value. If all of 8 letters have attachments, the places are 7 down to 2.
    for (std::size_t i = letters.size(); i-- > 0 && places.size() < kAttachmentLetters;)
        if (!letters[i].attachments.empty()) places.push_back(i);
    return places;
}

std::vector<std::string> unread_attachment_names(std::span<const mail::MessageDetail> letters,
                                                 std::span<const documents::AttachmentText> read) {
    std::set<std::string_view> read_names;
    // Files are matched by name alone, so one read file covers every attachment of that name.
    for (const auto& file : read) read_names.insert(file.name);
    std::vector<std::string> names;
    for (const std::size_t place : attachment_letters(letters)) {
        for (const auto& file : letters[place].attachments) {
            if (file.name.empty() || read_names.contains(file.name)) continue;
            const std::string lower = text::to_lower(file.name);
            if (lower.ends_with(".ics") || small_picture(file, lower)) continue;
            if (std::ranges::find(names, file.name) == names.end()) names.push_back(file.name);
        }
    }
    return names;
}

}  // namespace vrk::writer
