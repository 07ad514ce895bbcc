/*
 * Turns the JSON form of a letter-list query into a MessageQuery. Parsing starts in from_json,
 * read binds each JSON name to its field, and the two tables give the accepted names of the filter
 * and the sort.
 */
#include "core/mail/letters/message_query.hpp"

#include <array>
#include <utility>

#include "core/json/record_reader.hpp"

namespace vrk::mail {
namespace {

// Keep the array size equal to the number of entries: too small does not compile, too large leaves
// an empty name that maps to Filter::All.
constexpr std::array<std::pair<std::string_view, Filter>, 4> kFilters = {{
    {"all", Filter::All},
    {"unread", Filter::Unread},
    {"attachments", Filter::Attachments},
    {"alerts", Filter::Alerts},
}};

constexpr std::array<std::pair<std::string_view, Sort>, 3> kSorts = {{
    {"date_desc", Sort::DateDesc},
    {"date_asc", Sort::DateAsc},
    {"sender", Sort::Sender},
}};

}  // namespace

bool read_value(const json::Value& v, Filter& out, std::string& error) {
    return json::read_choice(v, kFilters, "Filter", out, error);
}

bool read_value(const json::Value& v, Sort& out, std::string& error) {
    return json::read_choice(v, kSorts, "Sort", out, error);
}

// The order of these calls matters as well as the names, since the array form goes by position:
// filter is the seventh value, limit the ninth. A new field belongs at the end.
void MessageQuery::read(json::RecordReader& r) {
    r.defaulted("accountId", account_id)
        .defaulted("folder", folder)
        .defaulted("threads", threads)
        .defaulted("sender", sender)
        .defaulted("recipient", recipient)
        .defaulted("text", text)
        .defaulted("filter", filter)
        .defaulted("sort", sort)
        .defaulted("limit", limit)
        .defaulted("offset", offset)
        .defaulted("dateFrom", date_from)
        .defaulted("dateTo", date_to)
        .defaulted("ids", ids)
        .defaulted("accountIds", account_ids)
        .defaulted("threadKey", thread_key);
}

Result<MessageQuery> MessageQuery::from_json(std::string_view text) { return json::read_record<MessageQuery>(text); }

}  // namespace vrk::mail
