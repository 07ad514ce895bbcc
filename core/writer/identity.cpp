/*
 * Tests whether a text concerns the user, from his names, addresses, signature and description,
 * and writes the same facts as a Russian block for a prompt. The mention tests lower-case the text
 * and look for plain substrings, so an inflected «Петрову» still matches; minimum lengths and a
 * list of generic words hold back chance hits. is_mentioned_in looks for his facts in the text,
 * while name_in_text goes the other way and looks for the text's words in his facts. Nothing is
 * cached: each call works from the identity it is given.
 */
#include "core/writer/identity.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/mail/parse/white_space_words.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::writer {
namespace {

// Rows are found by exact comparison with a lower-cased word, so a key with a capital would never
// match. The order of the forms matters as well: prompt_block uses the first one found in its
// sample greeting.
struct GivenName {
    std::string_view key;  // the full given name, lower-cased
    std::array<std::string_view, 3> short_forms;  // in this order; unused slots empty
};

// The forms colleagues write in greetings («Саша, …»): without them a letter
// to "Саша" would not read as addressed to Александр.
constexpr std::array<GivenName, 28> kGivenNames = {{
    {"александр", {"Саша", "Саш"}},
    {"александра", {"Саша"}},
    {"алексей", {"Лёша", "Леша", "Алёша"}},
    {"дмитрий", {"Дима", "Дим"}},
    {"михаил", {"Миша"}},
    {"николай", {"Коля"}},
    {"павел", {"Паша"}},
    {"сергей", {"Серёжа", "Сережа"}},
    {"владимир", {"Вова", "Володя"}},
    {"иван", {"Ваня"}},
    {"константин", {"Костя"}},
    {"григорий", {"Гриша"}},
    {"георгий", {"Жора", "Гоша"}},
    {"анатолий", {"Толя"}},
    {"юлия", {"Юля"}},
    {"мария", {"Маша"}},
    {"анастасия", {"Настя"}},
    {"екатерина", {"Катя"}},
    {"елена", {"Лена"}},
    {"ольга", {"Оля"}},
    {"наталья", {"Наташа"}},
    {"татьяна", {"Таня"}},
    {"анна", {"Аня"}},
    {"виктория", {"Вика"}},
    {"светлана", {"Света"}},
    {"ирина", {"Ира"}},
    {"людмила", {"Люда"}},
    {"валентина", {"Валя"}},
}};

// Words any organisation's signature may hold; matching on them would take
// every "отдел" of a letter for the user's own.
constexpr std::array<std::string_view, 7> kGenericOrganisationWords = {
    "отдел", "группа", "проект", "команда", "сторона", "коллеги", "компания",
};

// The surname is sought as a substring, and a very short one would turn up inside unrelated words:
// «Ким» has 3 characters and is not tried alone.
constexpr std::size_t kMinSurnameChars = 4;
constexpr std::size_t kMinOrganisationWordChars = 5;

// Compares bytes, so both sides must already be in the same case. An empty needle is found in
// every text, which is why the callers rule out empty ones first.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> name_words(const UserIdentity& identity) {
    std::vector<std::string> forms;
    for (const auto& name : identity.names) {
        for (std::string_view word : mail::split_at_white_space(name)) {
            const std::string lowered = text::to_lower(word);
            // A word without a row, such as a surname, adds nothing. «Александр Петров» listed
            // beside «Александр» still gives «Саша» and «Саш» once each, because a form already
            // collected is not added again.
            const auto row = std::ranges::find(kGivenNames, std::string_view(lowered), &GivenName::key);
            if (row == kGivenNames.end()) continue;
            for (std::string_view form : row->short_forms)
                if (!form.empty() && std::ranges::find(forms, form) == forms.end()) forms.emplace_back(form);
        }
    }
    return forms;
}

std::string prompt_block(const UserIdentity& identity) {
    std::string block = "О пользователе — владельце почты (от его имени ты работаешь):\n";

    std::vector<std::string> names;
    for (const auto& name : identity.names)
        if (auto trimmed = text::trim(name); !trimmed.empty()) names.emplace_back(trimmed);
    if (!names.empty())
        block += "- Имя: " + text::joined(names, "; ") +
                 ". В письмах, списках и задачах он может упоминаться любым из этих имён, по фамилии или инициалам.\n";

    if (const auto forms = name_words(identity); !forms.empty())
        block += "- Короткие формы имени: " + text::joined(forms, ", ") + ". Обращение «" + forms.front() +
                 ", …» в письме — это к нему.\n";

    if (!identity.addrs.empty())
        block += "- Его адреса почты: " + text::joined(identity.addrs, ", ") + ". Письма с этих адресов — его.\n";

    // "\r\n" has to be replaced before "\n", or a stray "\r" would stay in front of each " / ".
    if (auto signature = text::trim(identity.signature); !signature.empty())
        block += "- Его подпись: " + text::replace_all(text::replace_all(signature, "\r\n", "\n"), "\n", " / ") + "\n";

    if (auto about = text::trim(identity.about); !about.empty()) block += "- О себе: " + std::string(about) + "\n";

    // Written even for an empty identity, so the block has at least its heading and this line.
    block += "- Все остальные люди в переписке — другие люди, не пользователь.\n";
    return block;
}

bool is_mentioned_in(const UserIdentity& identity, std::string_view text) {
    const std::string lowered = text::to_lower(text::trim(text));
    if (lowered.empty()) return false;
    // Addresses are compared as stored, without lower-casing, so identity.addrs must hold them in
    // lower case to be found in the lowered text.
    for (const auto& address : identity.addrs)
        if (!address.empty() && contains(lowered, address)) return true;
    for (const auto& name : identity.names) {
        const std::string name_lowered = text::to_lower(name);
        if (name_lowered.empty()) continue;
        if (contains(lowered, name_lowered)) return true;
        const auto words = mail::split_at_white_space(name_lowered);
        // With the name «Иван Петров», the text «ответ от Петрова» lacks the full name but holds
        // «петров», 6 characters, and counts. A name of one word has already been tried whole.
        if (words.size() >= 2 && text::char_count(words.back()) >= kMinSurnameChars && contains(lowered, words.back()))
            return true;
    }
    return false;
}

bool name_in_text(const UserIdentity& identity, std::string_view text) {
    // The space keeps the signature's last word from fusing with the description's first one into
    // a word that neither contains.
    const std::string own_side = text::to_lower(identity.signature + " " + identity.about);
    if (text::trim(own_side).empty()) return false;
    const std::string lowered = text::to_lower(text);
    for (const auto& word : text::split_words_all(lowered)) {
        if (text::char_count(word) < kMinOrganisationWordChars) continue;
        if (std::ranges::find(kGenericOrganisationWords, std::string_view(word)) != kGenericOrganisationWords.end())
            continue;
        if (contains(own_side, word)) return true;
    }
    return false;
}

bool equals_any_ignore_case(std::span<const std::string> list, std::string_view text) {
    // The text is lower-cased in full, but an entry is folded for A–Z only, so an entry with a
    // capital Cyrillic letter matches nothing.
    const std::string wanted = text::to_lower(text::trim(text));
    return std::ranges::any_of(list, [&](const std::string& entry) { return text::equal_ignoring_ascii_case(entry, wanted); });
}

}  // namespace vrk::writer
