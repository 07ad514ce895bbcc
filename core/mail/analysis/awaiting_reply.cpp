/*
 * Reads the recent inbox letters in one query, then puts each through a chain of rejections; what
 * survives becomes a complaint with its summary line and offending sentence. The store lock is
 * taken for that query and again for each thread lookup, and is not held while the text is tested
 * or message_detail runs. The set of seen threads relies on the rows arriving newest first. The
 * remaining functions judge text alone: addressed_personally works with the name words that
 * sender_name_words gathers, and looks_like_question builds on has_plain_words.
 */
#include "core/mail/analysis/awaiting_reply.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/mail/contacts/bulk_sender.hpp"
#include "core/mail/contacts/display_name_words.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/mail/parse/letter_class.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/text/pattern.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::mail {
namespace {

constexpr std::size_t kSnippetChars = 220;
constexpr std::size_t kGreetingChars = 240;

// Discontent: claims, penalties, repeated reminders, threats of court. No word
// boundaries, so that every inflection of a stem matches.
const text::Pattern& complaint_regex() {
    // Built on the first call and reused afterwards. «претензи» matches both «претензию» and
    // «претензии».
    static const text::Pattern pattern(
        "(?i)(претензи|недовол|разочарован|жалоб|неустойк|штраф|расторг|возврат (денег|средств)|не устраива|"
        "сколько можно|до сих пор не|по-прежнему не|так и не (прислал|получил|сделал|ответил)|"
        "повторно (прошу|напоминаю|обращаюсь)|в который раз|срыва?ете|сорвали|нарушени[ея] (срок|услови)|"
        "вынуждены (обратиться|будем)|в суд|юрист)");
    return pattern;
}

// All four marks are ASCII, so in UTF-8 text this byte test cannot hit the middle of a Cyrillic
// letter.
bool ends_sentence(char c) { return c == '.' || c == '!' || c == '?' || c == '\n'; }

bool contains(std::span<const std::string> list, std::string_view item) {
    return std::ranges::find(list, item) != list.end();
}

}  // namespace

Result<std::vector<ComplaintLetter>> complaints_awaiting_reply(store::Store& store, std::uint32_t days_back,
                                                               std::uint32_t max_count, std::int64_t now) {
    VRK_TRY_ASSIGN(const auto accounts, list_accounts(store));
    std::vector<std::string> own;
    // contains() compares exactly, so the user's own addresses are brought to lower case before
    // any sender is checked.
    for (const auto& account : accounts) own.push_back(text::to_lower(account.email));

    std::vector<ReplyCandidate> rows;
    {
        // The inner scope drops the lock before the loop, which takes it again for single threads
        // and hands the store to message_detail.
        auto conn = store.lock();
        // Widened before multiplying: in 32 bits the product would wrap from 49,711 days on.
        const std::int64_t since = now - static_cast<std::int64_t>(days_back) * 86'400;
        VRK_TRY_ASSIGN(rows, conn->query_rows(ReplyCandidate::kSql, {since}, ReplyCandidate::from_row));
    }

    std::vector<ComplaintLetter> found;
    // The limit is tested only after a letter is added, so without this line a limit of zero would
    // still return one. It stands after the query, so a failed read is reported even then.
    if (max_count == 0) return found;
    std::set<std::pair<std::string, std::string>> seen_threads;
    for (const auto& row : rows) {
        // Comes before the thread is marked as seen, so a letter from the user or a bulk sender
        // does not use the thread up.
        if (contains(own, row.from) || is_bulk_sender(row.from)) continue;
        // The newest letter of a thread from another person uses the thread up,
        // whatever it says, so an older complaint answered by a polite
        // follow-up is not dug out.
        if (!row.thread_key.empty() && !seen_threads.emplace(row.account_id, row.thread_key).second) continue;
        // By now the thread is already marked, so a newest letter that is a calendar one also
        // hides the older letters beneath it.
        if (is_calendar_letter(row.text)) continue;
        // The quoted tail goes first, so that a complaint merely quoted in the letter does not
        // count as the sender's own.
        auto snippet = complaint_snippet(writer::strip_quoted_tail(row.text));
        if (!snippet) continue;
        // A letter without a thread key has no thread to look up and goes on as unanswered.
        if (!row.thread_key.empty()) {
            // A sender that cannot be told leaves the letter waiting.
            auto last = store::thread_senders(*store.lock(), row.account_id, row.thread_key);
            if (last && contains(own, *last)) continue;
        }
        // Read last, so only letters that passed all the tests cost this extra lookup.
        auto detail = message_detail(store, row.id);
        if (!detail) continue;
        found.push_back({std::move(detail->summary), std::move(*snippet)});
        if (found.size() >= max_count) break;
    }
    return found;
}

std::optional<std::string> complaint_snippet(std::string_view text) {
    auto match = complaint_regex().first_match(text);
    if (!match) return std::nullopt;
    // Both ends walk outward from the match to the nearest end marks. In "Добрый день. Где возврат
    // денег? Жду." the match is «возврат денег» and the result is "Где возврат денег?".
    std::size_t start = match->start();
    while (start > 0 && !ends_sentence(text[start - 1])) --start;
    std::size_t end = match->end();
    while (end < text.size() && !ends_sentence(text[end])) ++end;
    if (end < text.size()) ++end;  // the sentence keeps its end mark
    const std::string_view piece = text::trim(text.substr(start, end - start));
    if (piece.empty()) return std::nullopt;
    // Cut by characters, not bytes, so a Cyrillic letter is not split.
    return std::string(text::prefix_chars(piece, kSnippetChars));
}

bool looks_like_question(std::string_view text) {
    // Keeps a bare link from passing as a question just because its query string holds a "?".
    if (!has_plain_words(text)) return false;
    return proposals::request_words_regex().test(text) || text.find('?') != std::string_view::npos;
}

bool has_plain_words(std::string_view text) {
    int plain = 0;
    for (std::string_view word : split_at_white_space(text)) {
        if (word.find("://") != std::string_view::npos) continue;
        if (word.size() > 3 && word.starts_with("www.")) continue;
        if (word.find('@') != std::string_view::npos) continue;
        if (count_name_letters(word) < 2) continue;
        if (++plain >= 2) return true;
    }
    return false;
}

std::vector<std::string> sender_name_words(std::span<const AccountSummary> accounts) {
    std::vector<std::string> words;
    for (const auto& account : accounts)
        for (auto& word : display_name_words(account.sender_name))
            if (!contains(words, word)) words.push_back(std::move(word));
    return words;
}

bool addressed_personally(std::string_view recipients, std::span<const std::string> own_addresses,
                          std::span<const std::string> name_words, std::string_view text) {
    const std::string lowered = text::to_lower(recipients);
    // Counts all addresses and the user's among them; the two numbers decide the answer below, and
    // only a mix of both needs the name test.
    std::size_t addresses = 0, mine = 0;
    std::string_view rest = lowered;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = text::trim(rest.substr(0, comma));
        // A display name holding a comma is split in two, but only the half with the "@" is
        // counted, so it still makes one address.
        if (piece.find('@') != std::string_view::npos) {
            ++addresses;
            // A display name before the address in angle brackets still
            // leaves the address inside the piece.
            if (std::ranges::any_of(own_addresses, [&](const std::string& own) {
                    // An empty own address would be found in every piece and make each recipient
                    // look like the user.
                    return !own.empty() && piece.find(own) != std::string_view::npos;
                }))
                ++mine;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (addresses == 0) return true;
    if (mine == 0) return false;
    if (mine == addresses) return true;

    // To the user and to others: personal only when it calls the user by name
    // near its beginning; the stem lets «Андрею» match «андрей».
    const std::string head = text::to_lower(text::prefix_chars(text, kGreetingChars));
    for (const auto& word : name_words) {
        std::string_view stem = word;
        // Words of six characters or more lose the last one: «андрей» becomes «андре», which is
        // found in «андрею». A five-letter name is searched whole.
        if (text::char_count(word) >= 6) stem = text::prefix_chars(word, text::char_count(word) - 1);
        // Stems under three characters are ignored, as they would turn up inside unrelated words.
        if (text::char_count(stem) >= 3 && head.find(stem) != std::string::npos) return true;
    }
    return false;
}

bool looks_like_billing_notice(std::string_view text) { return proposals::billing_notice_regex().test(text); }

}  // namespace vrk::mail
