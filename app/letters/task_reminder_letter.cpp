#include "app/letters/task_reminder_letter.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "app/commands/moscow_time.hpp"
#include "core/text/unicode.hpp"

namespace vrk::letters {
namespace {

// A word a person is greeted by: a capital first, then only letters and "-".
// An initial ("А.") does not qualify, so "Петров А." is not greeted by name.
bool is_capitalised_word(std::string_view word) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    const auto size = static_cast<std::int32_t>(word.size());
    for (std::int32_t i = 0; i < size;) {
        const bool first = i == 0;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (c < 0 || (first && !u_isUUppercase(c))) return false;
        if (c != '-' && !u_isUAlphabetic(c)) return false;
    }
    return size > 0;
}

// By first name only when `who` reads as a full name of two or three words;
// anything else (an address, a nickname, a role) gets the neutral greeting.
std::string greeting(std::string_view who) {
    const auto words = text::white_space_pieces(who);
    if (words.size() >= 2 && words.size() <= 3 && std::ranges::all_of(words, is_capitalised_word))
        return std::string(words.front()) + ", добрый день!";
    return "Добрый день!";
}

std::string due_part(std::optional<std::int64_t> due) {
    if (!due) return {};
    const std::string moment = commands::format_msk_datetime(*due);
    if (moment.empty()) return {};
    return " — срок " + moment.substr(0, moment.find(' '));
}

std::string recipient_of(const proposals::TaskDto& task) {
    const std::string_view name = text::trim(task.who);
    if (name.empty() || task.who.find('@') != std::string::npos) return task.who_email;
    return std::string(name) + " <" + task.who_email + ">";
}

std::string subject_of(const proposals::TaskDto& task, const std::optional<mail::MessageDetail>& source) {
    if (!source) return "Напоминание: " + task.title;
    const std::string& subject = source->summary.subject;
    if (text::to_lower(subject).starts_with("re:")) return subject;
    return "Re: " + subject;
}

// The store keeps Message-IDs without their angle brackets; headers need them.
std::string header_id(const std::string& id) { return id.starts_with('<') ? id : "<" + id + ">"; }

}  // namespace

TaskReminderLetter compose_reminder_letter(const proposals::TaskDto& task,
                                           const persons::UserIdentity& identity,
                                           const std::optional<mail::MessageDetail>& source) {
    std::string body = greeting(task.who);
    body += "\n\nНапоминаю о договорённости: " + task.title + due_part(task.due) + ".";
    if (!task.quote.empty()) body += "\n\nИз переписки: «" + task.quote + "»";
    body += "\n\nПодскажите, пожалуйста, как продвигается?";
    if (!identity.signature.empty()) body += "\n\n-- \n" + identity.signature;

    TaskReminderLetter out;
    out.recipient = recipient_of(task);
    out.letter.to = out.recipient;
    out.letter.subject = subject_of(task, source);
    out.letter.body = std::move(body);
    if (source) {
        for (const auto& id : source->references) out.letter.references.push_back(header_id(id));
        if (source->message_id && !source->message_id->empty()) {
            out.letter.in_reply_to = header_id(*source->message_id);
            out.letter.references.push_back(*out.letter.in_reply_to);
        }
    }
    return out;
}

}  // namespace vrk::letters
