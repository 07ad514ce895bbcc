// A person's VIP rule (announce new letters, expected reply time, channels of
// notice): its record and JSON form, reading, writing and removing it, and
// reading all rules by the persons' addresses. What the background jobs do with a rule is
// theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json
namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct PersonRule {
    static constexpr std::string_view kDecodingName = "PersonRule";

    bool notify_new = false;
    std::int64_t reply_hours = 0;
    std::vector<std::string> channels;  // such as "tg" and "chat"

    // All three keys must be there.
    void read(json::RecordReader& r);
    bool operator==(const PersonRule&) const = default;
};

// Keys "notifyNew", "replyHours", "channels".
void write_json(json::Writer& w, const PersonRule& rule);

// A rule with the person it belongs to.
struct PersonRuleEntry {
    std::int64_t person_id = 0;
    std::string name;
    PersonRule rule;

    bool operator==(const PersonRuleEntry&) const = default;
};

// The person's rule; none when the person has no rule row (the column
// defaults are no rule).
Result<std::optional<PersonRule>> person_rule(store::Store& store, std::int64_t person_id);

// Writes the person's rule (reply hours brought into 0–168, channels joined by
// ",", `now` as the time of the write), or removes it when `rule` is absent.
// A rule for a person that does not exist fails on the foreign key.
Status save_person_rules(store::Store& store, std::int64_t person_id, const std::optional<PersonRule>& rule,
                         std::int64_t now);

// Every address of every person with a rule, lower-cased, to that person and
// rule. Unreadable rows are passed over; of two rows for one address the later wins.
Result<std::unordered_map<std::string, PersonRuleEntry>> person_rules_by_email(store::Store& store);

// The lower-cased addresses of every person with a rule, whatever its values,
// in no particular order.
Result<std::vector<std::string>> vip_addresses(store::Store& store);

// The pieces of a text cut at one separator, each trimmed, empty ones left out.
class TextSplit {
public:
    TextSplit(std::string_view text, char separator) : rest_(text), separator_(separator) {}
    friend std::optional<std::string> split_next_owned(TextSplit& split);

private:
    std::string_view rest_;
    char separator_;
    bool done_ = false;
};

// The next non-empty trimmed piece as a text of its own; nothing at the end.
std::optional<std::string> split_next_owned(TextSplit& split);

// The pieces between commas, trimmed, empty ones left out, in order.
std::vector<std::string> split_commas(std::string_view text);

}  // namespace vrk::persons
