// The word lists are tried in order and the first hit decides. Every test
// lower-cases with the full Unicode mapping, so "UNSUBSCRIBE" and "Отписаться"
// hit like their lower-case forms.
#include "core/mail/parse/letter_class.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Compared with lower-cased text, as are the lists below, so each entry must itself be lower case
// or it could never match.
constexpr std::array<std::string_view, 21> kNewsletterPhrases = {
    "unsubscribe",
    "отписаться",
    "отказаться от рассылки",
    "отписка от рассылки",
    "view in browser",
    "view this email in your browser",
    "открыть в браузере",
    "посмотреть в браузере",
    "веб-версия письма",
    "manage your preferences",
    "email preferences",
    "update your preferences",
    "you are receiving this email because",
    "you received this email because",
    "вы получили это письмо, потому что",
    "вы подписаны на рассылку",
    "list-manage.com",  // Mailchimp's list-management links
    "eepurl.com",       // Mailchimp's short links
    "sendpulse",
    "unisender",
    "mindbox",
};

// Substrings of the address; a closing "@" ties the word to the end of the mailbox name, so
// "robot@" does not hit a mailbox called "robotics".
constexpr std::array<std::string_view, 12> kServiceAddressWords = {
    "noreply",       "no-reply",       "no_reply",    "donotreply", "do-not-reply", "notification",
    "notifications@", "mailer-daemon", "postmaster@", "robot@",     "alerts@",      "notify@",
};

// Matched against the display name only. A stem such as "уведомлени" covers the word's different
// endings.
constexpr std::array<std::string_view, 6> kServiceNameWords = {
    "tracker", "трекер", "jira", "calendar", "календарь", "уведомлени",
};

// One of these alone decides nothing: lowered_has_digest_words() asks for two different ones.
constexpr std::array<std::string_view, 4> kDigestWords = {"рассылк", "newsletter", "дайджест", "digest"};

// classify_letter() searches these in sender name, subject and body together, after the newsletter
// and service-sender tests have found nothing.
constexpr std::array<std::string_view, 27> kCalendarPhrases = {
    "begin:vcalendar",
    "calendar.yandex.ru/api",
    "calendar.google.com/calendar/event",
    "add-event",
    "изменил информацию о встрече",
    "изменила информацию о встрече",
    "оставил комментарий в задаче",
    "оставила комментарий в задаче",
    "новый комментарий в задаче",
    "встреча отменена",
    "приглашение на встречу",
    "принял приглашение",
    "отклонил приглашение",
    "автоматический ответ",
    "automatic reply",
    "out of office",
    "не отвечайте на это письмо",
    "do not reply",
    "(tracker)",
    "[комментарий добавлен]",
    "чтобы оставить комментарий к задаче",
    "вас упомянули в задаче",
    "упомянул вас в комментарии",
    "яндекс.календарь",
    "yandex.calendar",
    "статус задачи изменён",
    "задача назначена на вас",
};

// A plain search is enough here, as the texts passed in are a sender's address and display name,
// not bodies.
template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
    for (auto word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

// The phrase lists are searched in whole letter bodies, where Cyrillic lead
// bytes make a plain search stop at nearly every byte; skip tables avoid that.
template <std::size_t N>
class PhraseSearch {
public:
    // Each searcher keeps iterators into its phrase, not a copy, so the characters must outlive
    // this object; the string literals in the lists above do.
    explicit PhraseSearch(const std::array<std::string_view, N>& phrases) {
        for (std::size_t i = 0; i < N; ++i) searchers_[i].emplace(phrases[i].begin(), phrases[i].end());
    }

    bool any_in(std::string_view text) const {
        for (const auto& searcher : searchers_)
            if (std::search(text.begin(), text.end(), *searcher) != text.end()) return true;
        return false;
    }

    // How many of the phrases occur.
    std::size_t count_in(std::string_view text) const {
        return static_cast<std::size_t>(std::count_if(searchers_.begin(), searchers_.end(), [text](const auto& s) {
            return std::search(text.begin(), text.end(), *s) != text.end();
        }));
    }

private:
    using Searcher = std::boyer_moore_horspool_searcher<std::string_view::const_iterator>;
    // A searcher has no default constructor, so the array starts with empty optionals that the
    // constructor fills; after that every one may be dereferenced.
    std::array<std::optional<Searcher>, N> searchers_;
};

bool has_newsletter_phrase(std::string_view lowered) {
    // Built on the first call and then shared: initialisation of a local static is thread-safe,
    // and later calls only read it.
    static const PhraseSearch<kNewsletterPhrases.size()> search(kNewsletterPhrases);
    return search.any_in(lowered);
}

bool has_calendar_phrase(std::string_view lowered) {
    static const PhraseSearch<kCalendarPhrases.size()> search(kCalendarPhrases);
    return search.any_in(lowered);
}

bool lowered_has_digest_words(std::string_view lowered) {
    static const PhraseSearch<kDigestWords.size()> search(kDigestWords);
    // Counts different words, not occurrences: "digest digest" is 1 and fails, "newsletter digest"
    // is 2 and passes.
    return search.count_in(lowered) >= 2;
}

bool is_lowered_calendar_letter(std::string_view lowered) {
    if (has_calendar_phrase(lowered)) return true;
    constexpr std::string_view kCancelledMeetingStart = "встреча «";
    // A second form, with the meeting's title between the two words: "встреча «план» отменена"
    // contains no phrase from the list, so the text must start with one part and hold the other on
    // its first line.
    if (!lowered.starts_with(kCancelledMeetingStart)) return false;
    std::string_view first_line(lowered);
    // Without a newline find() gives npos and the whole text is the first line.
    first_line = first_line.substr(0, first_line.find('\n'));
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    return first_line.find("отменена") != std::string_view::npos;
}

bool is_mailing(const BulkMarkers& markers) {
    // Either list header is enough, whatever Precedence says.
    if (markers.has_list_unsubscribe || markers.has_list_id) return true;
    if (!markers.precedence) return false;
    const std::string precedence = text::to_lower(text::trim(*markers.precedence));
    return precedence == "bulk" || precedence == "list" || precedence == "junk";
}

// Auto-Submitted: "no" means a person sent it; any other value (an empty one
// included) marks a robot.
bool is_auto_submitted(const BulkMarkers& markers) {
    // An absent header gives false; "No" is trimmed and lower-cased to "no" and also gives false,
    // while "auto-replied" gives true.
    return markers.auto_submitted && text::to_lower(text::trim(*markers.auto_submitted)) != "no";
}

}  // namespace

std::string_view classify_with_headers(const BulkMarkers& markers, std::string_view from_addr,
                                       std::string_view from_name, std::string_view subject,
                                       std::string_view body_text, std::optional<std::string_view> body_html) {
    // List headers are tested before Auto-Submitted, so a mailing that carries both is judged
    // here. A list letter from a service sender, for instance a tracker's with List-Id, is a
    // notification unless its text holds two digest words.
    if (is_mailing(markers)) {
        if (!is_service_sender(from_addr, from_name)) return kClassNewsletter;
        return has_digest_words(body_text) ? kClassNewsletter : kClassNotification;
    }
    if (is_auto_submitted(markers)) return kClassNotification;
    return classify_letter(from_addr, from_name, subject, body_text, body_html);
}

std::string_view classify_letter(std::string_view from_addr, std::string_view from_name, std::string_view subject,
                                 std::string_view body_text, std::optional<std::string_view> body_html) {
    const std::string text = text::to_lower(body_text);
    // Newsletter signs outrank the sender, so a no-reply letter with "unsubscribe" is a
    // newsletter, not a notification.
    if (has_newsletter_phrase(text)) return kClassNewsletter;
    // The HTML is searched with its tags, so a mailing service's host name inside a link counts
    // although the plain text may not show it. It is lower-cased only when the plain text gave no
    // hit.
    if (body_html && has_newsletter_phrase(text::to_lower(*body_html))) return kClassNewsletter;
    if (lowered_has_digest_words(text)) return kClassNewsletter;
    if (is_service_sender(from_addr, from_name)) return kClassNotification;
    // The body is lowered once: no case mapping looks across a line end, so
    // the heading lowered line by line is the heading lowered whole.
    std::string heading = text::to_lower(from_name);
    // The newlines keep a phrase from matching across two fields, such as a name ending in "do
    // not" before a subject "reply".
    heading += '\n';
    heading += text::to_lower(subject);
    heading += '\n';
    heading += text;
    if (is_lowered_calendar_letter(heading)) return kClassNotification;
    // The default: a letter that shows none of the signs above, an empty one included, counts as a
    // person's.
    return kClassPerson;
}

// Each list applies to its own field: "jira" in the address alone does not mark a service sender.
bool is_service_sender(std::string_view address, std::string_view display_name) {
    return contains_any(text::to_lower(address), kServiceAddressWords) ||
           contains_any(text::to_lower(display_name), kServiceNameWords);
}

// Lower-cases first; code that already holds lowered text calls the lowered variant directly and
// saves a second pass over the body.
bool has_digest_words(std::string_view text) { return lowered_has_digest_words(text::to_lower(text)); }

bool is_calendar_letter(std::string_view text) { return is_lowered_calendar_letter(text::to_lower(text)); }

}  // namespace vrk::mail
