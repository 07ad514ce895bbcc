/*
 * Turns rows of the mail queries into records, and finds the letters a folder's server listing no
 * longer holds. The readers fill their records by position, so a statement's column list, the
 * indexes here and the order of the record's fields must change together. Only the embedding
 * reader composes a value instead of copying columns.
 */
#include "core/mail/letters/mail_rows.hpp"

#include <string_view>

#include "core/store/connection.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// The one line by which the assistant's semantic index knows a letter; the body
// is cut so that long letters do not outweigh the subject and the sender.
std::string letter_prompt_line(std::string_view subject, std::string_view sender, std::string_view body) {
    // Only the body is cut; subject and sender go in whole. EmbedLine's statement picks letters
    // without an embedding, so after a change of this format the letters already embedded keep the
    // old one.
    return std::string(subject) + ". От: " + std::string(sender) + ". " + std::string(text::prefix_chars(body, 1500));
}

}  // namespace

SeenFlag SeenFlag::from_row(const store::Row& r) { return {r.integer(0), r.u32(1), r.flag(2)}; }

ReplyCandidate ReplyCandidate::from_row(const store::Row& r) {
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4)};
}

VipCandidate VipCandidate::from_row(const store::Row& r) {
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.integer(6), r.text(7), r.text(8)};
}

FolderCount FolderCount::from_row(const store::Row& r) { return {r.text(0), r.text(1), r.integer(2), r.integer(3)}; }

// The row's numeric key, not the Message-ID header; fits the statements that select the id alone.
std::int64_t message_id_from_row(const store::Row& r) { return r.integer(0); }

SharedBox SharedBox::from_row(const store::Row& r) {
    return {r.text(0), r.text(1), r.text(2), r.text(3), r.flag(4), r.text(5), r.text(6)};
}

RoleCounts RoleCounts::from_row(const store::Row& r) { return {r.text(0), r.integer(1), r.integer(2)}; }

AccountServerRow AccountServerRow::from_row(const store::Row& r) {
    return {r.text(0), r.text(1), r.text(2), r.u16(3), r.text(4), r.u16(5), r.text(6)};
}

PendingOutgoing PendingOutgoing::from_row(const store::Row& r) {
    // The statement raises uid to at least 0, so a local-only letter under uid -3 arrives here as
    // 0 and fits the unsigned field.
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.u32(4)};
}

UnclassifiedLetter UnclassifiedLetter::from_row(const store::Row& r) {
    // Serves both kSql and kSinceSql, whose column lists must therefore stay the same. A NULL HTML
    // body stays distinct from an empty one.
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.opt_text(5)};
}

ContactSource ContactSource::from_row(const store::Row& r) {
    return {r.text(0), r.text(1), r.text(2), r.text(3), r.integer(4), r.text(5)};
}

AnalysisCandidate AnalysisCandidate::from_row(const store::Row& r) {
    return {r.integer(0), r.text(1), r.text(2), r.integer(3), r.text(4)};
}

EmbedLine EmbedLine::from_row(const store::Row& r) {
    // An empty name gives way to the address; a name of blanks is still a name.
    std::string name = r.text(2);
    std::string sender = name.empty() ? r.text(3) : std::move(name);
    return {r.integer(0), letter_prompt_line(r.text(1), sender, r.text(4))};
}

RequisiteScanLetter RequisiteScanLetter::from_row(const store::Row& r) {
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5)};
}

// An empty server_uids reports every letter with a uid of 1 or more, so pass the folder's complete
// listing, never a partial one.
std::vector<std::int64_t> vanished_letters(store::Connection& conn, std::int64_t mailbox_id,
                                           const std::unordered_set<std::uint32_t>& server_uids) {
    std::vector<std::int64_t> ids;
    conn.scan("SELECT id, uid FROM messages WHERE mailbox_id = ?1", {mailbox_id}, [&](const store::Row& r) {
        const std::int64_t id = r.integer(0), uid = r.integer(1);
        // The sign is tested before the cast: -1 would become 4294967295, and a local-only letter
        // would count as vanished.
        if (uid >= 1 && !server_uids.contains(static_cast<std::uint32_t>(uid))) ids.push_back(id);
        return true;
    });
    return ids;
}

}  // namespace vrk::mail
