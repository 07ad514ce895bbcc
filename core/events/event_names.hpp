// The names of the events the back end raises to the front end. The front end
// subscribes by these exact texts; a name is lower-case words joined by hyphens.
// What each payload holds is told where the event is raised.
#pragma once

#include <string_view>

namespace vrk::events::names {

// The list is in ascending byte order of the texts, which makes a duplicate easy to spot. Each
// text must also pass is_event_name, or emit_serialised returns an error and delivers nothing.
inline constexpr std::string_view kAccountsUpdated = "accounts-updated";
inline constexpr std::string_view kAgentStep = "agent-step";
// Also the beginning of "app-update-found", so names have to be compared whole, not by prefix.
inline constexpr std::string_view kAppUpdate = "app-update";
inline constexpr std::string_view kAppUpdateFound = "app-update-found";
// Sent by emit_ask_event, which fixes the name itself; an AskEvent is its payload.
inline constexpr std::string_view kAskEvent = "ask-event";
inline constexpr std::string_view kAskFiles = "ask-files";
inline constexpr std::string_view kCalendarUpdated = "calendar-updated";
// Another name that begins a longer one, "chat-call-cancel".
inline constexpr std::string_view kChatCall = "chat-call";
inline constexpr std::string_view kChatCallCancel = "chat-call-cancel";
// Goes out through emit_record_event, with the record's fields in declared order.
inline constexpr std::string_view kChatIdentity = "chat-identity";
inline constexpr std::string_view kChatMessage = "chat-message";
inline constexpr std::string_view kChatStatus = "chat-status";
inline constexpr std::string_view kChatTyping = "chat-typing";
inline constexpr std::string_view kChatUpdated = "chat-updated";
inline constexpr std::string_view kChatUpload = "chat-upload";
inline constexpr std::string_view kContactsUpdated = "contacts-updated";
inline constexpr std::string_view kEventCancel = "event-cancel";
// emit_mail_updated sends this with a bare 32-bit number as its payload.
inline constexpr std::string_view kMailUpdated = "mail-updated";
inline constexpr std::string_view kMeetingReminder = "meeting-reminder";
inline constexpr std::string_view kMenu = "menu";
// Sorts before "models-changed" because the hyphen has a lower byte value than "s".
inline constexpr std::string_view kModelAlert = "model-alert";
inline constexpr std::string_view kModelsChanged = "models-changed";
inline constexpr std::string_view kMoveFailed = "move-failed";
inline constexpr std::string_view kObjectsSynced = "objects-synced";
inline constexpr std::string_view kOrgStatus = "org-status";
inline constexpr std::string_view kProposalsProgress = "proposals-progress";
inline constexpr std::string_view kProposalsUpdated = "proposals-updated";
// Also the ending of "meeting-reminder" and "task-reminder", so a match by suffix would confuse
// the three.
inline constexpr std::string_view kReminder = "reminder";
inline constexpr std::string_view kRisksUpdated = "risks-updated";
inline constexpr std::string_view kRsvpSent = "rsvp-sent";
inline constexpr std::string_view kSemanticProgress = "semantic-progress";
// emit_sync_progress sends this one; its payload is a SyncProgress record.
inline constexpr std::string_view kSyncProgress = "sync-progress";
inline constexpr std::string_view kTaskReminder = "task-reminder";
// The names from here to "tg-upload" share the "tg-" prefix; a new one belongs in this run, in its
// sorted place.
inline constexpr std::string_view kTgChats = "tg-chats";
inline constexpr std::string_view kTgDeleted = "tg-deleted";
inline constexpr std::string_view kTgLinks = "tg-links";
inline constexpr std::string_view kTgMessage = "tg-message";
inline constexpr std::string_view kTgNotice = "tg-notice";
inline constexpr std::string_view kTgProgress = "tg-progress";
inline constexpr std::string_view kTgRead = "tg-read";
inline constexpr std::string_view kTgSeen = "tg-seen";
// A record event like "chat-identity": the order of its keys is that of the record's fields.
inline constexpr std::string_view kTgStatus = "tg-status";
inline constexpr std::string_view kTgTyping = "tg-typing";
inline constexpr std::string_view kTgUpload = "tg-upload";
inline constexpr std::string_view kVipLetter = "vip-letter";
inline constexpr std::string_view kVipUpdated = "vip-updated";
// Like the other constants, a view of a string literal: it stays valid for the whole run and can
// be passed on without copying.
inline constexpr std::string_view kVoiceProgress = "voice-progress";

}  // namespace vrk::events::names
