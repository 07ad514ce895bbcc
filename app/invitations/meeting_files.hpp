// The files the meeting editor sends with a meeting, checked and decoded before
// anything is stored: how many, how large, what they are called. Storing and
// listing them is core/calendar/event_files.hpp.
#pragma once

#include <cstdint>
#include <vector>

#include "app/commands/staged_uploads.hpp"
#include "core/calendar/event_files.hpp"
#include "core/error/result.hpp"
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::invitations {

// What one meeting may carry; the editor tells the user the same limits.
inline constexpr std::size_t kMeetingFilesAtMost = 10;
inline constexpr std::int64_t kMeetingFileBytesAtMost = 10'485'760;
inline constexpr std::int64_t kMeetingBytesAtMost = 20'971'520;

// The files in their order, each name trimmed, the content decoded (a staged
// upload is taken out of `uploads`), an unusable MIME type replaced by
// "application/octet-stream". The first refusal ends the call with its Russian
// text: more than ten files, a bad name, a file outside 1 byte to 10 MB, more
// than 20 MB together, data that does not decode. Reads the disk for staged files.
Result<std::vector<calendar::NewEventFile>> decode_event_files(const std::vector<mail::OutAttachment>& files,
                                                               commands::StagedUploads* uploads);

}  // namespace vrk::invitations
