/*
 * Turns the cards of a conversation's participants into prompt text in three layers.
 * dossier_prompt_block looks up a card per distinct address, participant_line builds the head of
 * its line, and items_of supplies what the free fields and notes say. Empty parts are dropped at
 * each layer, so a sparse card leaves no empty brackets or dangling colon.
 */
#include "core/persons/dossier_prompt.hpp"

#include <string_view>
#include <unordered_set>

#include "core/persons/person_cards.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

namespace {

constexpr std::string_view kHeading = "Участники переписки (из досье пользователя — учитывай при ответах и выводах):";

// The trimmed text of a free field, when it is a string with something in it.
std::string field_text(const json::Value& fields, const char* key) {
    if (!fields.is_object()) return {};
    const auto found = fields.find(key);
    // A value of another type, such as a number or null, counts as absent, because get_ref below
    // needs a string.
    if (found == fields.end() || !found->is_string()) return {};
    return std::string(text::trim(found->get_ref<const std::string&>()));
}

std::vector<std::string> items_of(const Person& p) {
    std::vector<std::string> items;
    // The items appear in the line in the order of these calls.
    auto add = [&](const char* key, auto&& make) {
        if (std::string value = field_text(p.fields, key); !value.empty()) items.push_back(make(value));
    };
    add("обращение", [](const std::string& v) { return "обращаться: «" + v + "»"; });
    // Only exactly "ты" gives the informal form; any other non-empty text gives the formal one.
    add("форма", [](const std::string& v) { return std::string(v == "ты" ? "на «ты»" : "на «вы», официально"); });
    add("канал", [](const std::string& v) { return "предпочитает связь: " + v; });
    // The value is not used: the field being filled in is what brings this sentence in.
    add("только письменно", [](const std::string&) {
        return std::string("решения только письменно — созвоны и устные договорённости не предлагать");
    });
    add("копия", [](const std::string& v) { return "в письмах ему ставить в копию: " + v; });
    add("удобное время", [](const std::string& v) { return "удобное время для встреч и звонков: " + v; });
    add("часовой пояс", [](const std::string& v) { return "часовой пояс: " + v; });
    // Line breaks inside the notes become "; " so that each participant stays on one line of the
    // block.
    if (std::string notes = text::replace_all(text::trim(p.notes), "\n", "; "); !notes.empty())
        items.push_back(std::move(notes));
    return items;
}

std::string participant_line(const Person& p) {
    std::vector<std::string> parts;
    for (const std::string* part : {&p.category, &p.role, &p.org})
        if (!part->empty()) parts.push_back(*part);
    std::string line = "- " + p.name;
    if (!parts.empty()) line += " (" + text::joined(parts, ", ") + ")";
    if (auto items = items_of(p); !items.empty()) line += ": " + text::joined(items, "; ");
    return line;
}

}  // namespace

Result<std::string> dossier_prompt_block(store::Store& store, const std::vector<std::string>& emails) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> lines;
    for (const auto& email : emails) {
        std::string address = text::to_lower(email);
        // The address is marked before the lookup, so one without a card is not looked up twice
        // either.
        if (!seen.insert(address).second) continue;
        VRK_TRY_ASSIGN(auto card, person_by_email(store, address));
        if (card) lines.push_back(participant_line(*card));
    }
    // Without this the heading would stand over an empty list.
    if (lines.empty()) return std::string();
    return std::string(kHeading) + "\n" + text::joined(lines, "\n") + "\n\n";
}

}  // namespace vrk::persons
