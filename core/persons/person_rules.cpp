/*
 * Keeps at most one rule row per person and offers it by person or, joined with the persons'
 * addresses, by sender. Channels lie in the row as one comma-joined text: save_person_rules joins
 * them and split_commas takes them apart, so both must keep the same separator. The functions that
 * run SQL take the store lock themselves; vip_addresses leaves that to person_rules_by_email.
 */
#include "core/persons/person_rules.hpp"

#include <algorithm>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/partial_scan.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::persons {

constexpr std::int64_t kMaxReplyHours = 168;  // one week

// Values are taken as they come; the reply hours are brought into range when the rule is saved.
void PersonRule::read(json::RecordReader& r) {
    r.required("notifyNew", notify_new).required("replyHours", reply_hours).required("channels", channels);
}

void write_json(json::Writer& w, const PersonRule& rule) {
    w.begin_object()
        .field("notifyNew", rule.notify_new)
        .field("replyHours", rule.reply_hours)
        .field("channels", rule.channels)
        .end_object();
}

Result<std::optional<PersonRule>> person_rule(store::Store& store, std::int64_t person_id) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT notify_new, reply_hours, channels FROM person_rules WHERE person_id = ?1",
                                               {person_id}, [](const store::Row& r) {
                                                   // The values fill the members by position, so the
                                                   // order of columns, arguments and members must
                                                   // change together.
                                                   return PersonRule{r.integer(0) != 0, r.integer(1), split_commas(r.text(2))};
                                               }));
    // A missing row is a successful answer without a rule, while a row with false, 0 and no
    // channels still is a rule.
    if (rows.empty()) return std::optional<PersonRule>{};
    return std::optional<PersonRule>(std::move(rows.front()));
}

Status save_person_rules(store::Store& store, std::int64_t person_id, const std::optional<PersonRule>& rule,
                         std::int64_t now) {
    auto conn = store.lock();
    if (!rule) {
        // Removing a rule that is not there succeeds too.
        VRK_TRY(conn->execute("DELETE FROM person_rules WHERE person_id = ?1", {person_id}));
        return {};
    }
    // A channel must not contain a comma, or it would be read back as two.
    std::string channels;
    for (std::size_t i = 0; i < rule->channels.size(); ++i) {
        if (i) channels += ',';
        channels += rule->channels[i];
    }
    // A second save overwrites all values of the existing row. Reply hours of 200 are stored as
    // 168, and -5 as 0.
    VRK_TRY(conn->execute(
        "INSERT INTO person_rules (person_id, notify_new, reply_hours, channels, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)\n"
        "ON CONFLICT(person_id) DO UPDATE SET notify_new = ?2, reply_hours = ?3, channels = ?4, updated_at = ?5",
        {person_id, rule->notify_new ? 1 : 0, std::clamp<std::int64_t>(rule->reply_hours, 0, kMaxReplyHours), channels,
         now}));
    return {};
}

// A person with three addresses gets three entries, each with its own copy of the rule; a person
// without an address does not appear.
Result<std::unordered_map<std::string, PersonRuleEntry>> person_rules_by_email(store::Store& store) {
    std::unordered_map<std::string, PersonRuleEntry> rules;
    auto conn = store.lock();
    VRK_TRY(store::partial_scan(
        *conn,
        "SELECT lower(pe.email), p.id, p.name, r.notify_new, r.reply_hours, r.channels\n"
        "FROM person_rules r JOIN persons p ON p.id = r.person_id JOIN person_emails pe ON pe.person_id = p.id",
        {}, [&](const store::Row& r) {
            std::string email = r.text(0);
            PersonRuleEntry entry{r.integer(1), r.text(2), {r.integer(3) != 0, r.integer(4), split_commas(r.text(5))}};
            rules.insert_or_assign(std::move(email), std::move(entry));
        }));
    return rules;
}

Result<std::vector<std::string>> vip_addresses(store::Store& store) {
    VRK_TRY_ASSIGN(auto rules, person_rules_by_email(store));
    std::vector<std::string> addresses;
    addresses.reserve(rules.size());
    for (auto& [address, entry] : rules) addresses.push_back(address);
    return addresses;
}

// Goes on past empty pieces until it has one to return: " tg,, chat" gives "tg", then "chat", then
// nothing. The split only views the text, which must outlive it.
std::optional<std::string> split_next_owned(TextSplit& split) {
    while (!split.done_) {
        const std::size_t at = split.rest_.find(split.separator_);
        const std::string_view piece = text::trim(split.rest_.substr(0, at));
        // Without a further separator the piece is the whole rest; the flag ends the next call,
        // since `rest_` is not shortened here.
        if (at == std::string_view::npos) split.done_ = true;
        else split.rest_.remove_prefix(at + 1);
        if (!piece.empty()) return std::string(piece);
    }
    return std::nullopt;
}

// An empty text gives an empty list, not one empty piece, so a rule saved without channels comes
// back without any.
std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> pieces;
    TextSplit split(text, ',');
    while (auto piece = split_next_owned(split)) pieces.push_back(std::move(*piece));
    return pieces;
}

}  // namespace vrk::persons
