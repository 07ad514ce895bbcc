// MessageQuery: how the front end describes the letter list it wants (folder,
// thread, sender, recipient, dates, search text, ids, grouping, order, page).
// Running it is letter_list.hpp; this file is the record and its JSON reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::mail {

enum class Filter { All, Unread, Attachments, Alerts };
enum class Sort { DateDesc, DateAsc, Sender };

inline constexpr std::int64_t kDefaultPageSize = 200;

struct MessageQuery {
    static constexpr std::string_view kDecodingName = "MessageQuery";

    std::optional<std::string> account_id;
    std::optional<std::string> folder;  // a folder role; absent: every folder, letters not being moved
    bool threads = false;               // one row per thread, its newest matching letter
    std::optional<std::string> sender;
    std::optional<std::string> recipient;
    std::optional<std::string> text;  // full-text search
    Filter filter = Filter::All;
    Sort sort = Sort::DateDesc;
    std::optional<std::int64_t> limit;      // 200 when absent; negative means no limit
    std::optional<std::int64_t> offset;     // 0 when absent
    std::optional<std::int64_t> date_from;  // inclusive, Unix seconds
    std::optional<std::int64_t> date_to;    // exclusive
    std::optional<std::vector<std::int64_t>> ids;             // empty: no letter
    std::optional<std::vector<std::string>> account_ids;      // empty: every account
    std::optional<std::string> thread_key;                    // empty: any thread

    // Reads the object form, or the array form of up to fifteen values in the
    // order of the fields above. Null counts as absent except for `threads`,
    // `filter` and `sort`, which refuse it.
    static Result<MessageQuery> from_json(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const MessageQuery&) const = default;
};

// A value name of `filter` or `sort` as a string, or as an object whose one key is
// the name and whose value is null.
bool read_value(const json::Value& v, Filter& out, std::string& error);
bool read_value(const json::Value& v, Sort& out, std::string& error);

}  // namespace vrk::mail
