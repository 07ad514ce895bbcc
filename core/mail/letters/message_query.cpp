#include "core/mail/letters/message_query.hpp"

#include <array>
#include <utility>

#include "core/json/record_reader.hpp"

namespace vrk::mail {
namespace {

template <class E, std::size_t N>
bool read_choice(const json::Value& v, const std::array<std::pair<std::string_view, E>, N>& names,
                 std::string_view enum_name, E& out, std::string& error) {
    std::string text;
    if (v.is_string()) {
        text = v.get_ref<const std::string&>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        text = v.begin().key();
    } else {
        error = json::invalid_type(v, "enum " + std::string(enum_name));
        return false;
    }
    for (const auto& [n, value] : names) {
        if (n == text) {
            out = value;
            return true;
        }
    }
    error = "unknown variant `" + text + "`, expected one of ";
    for (std::size_t i = 0; i < N; ++i) error += (i ? ", `" : "`") + std::string(names[i].first) + "`";
    return false;
}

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
    return read_choice(v, kFilters, "Filter", out, error);
}

bool read_value(const json::Value& v, Sort& out, std::string& error) {
    return read_choice(v, kSorts, "Sort", out, error);
}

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
