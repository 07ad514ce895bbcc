// VipLetter: what the page hears when a letter from an important person is
// announced or reminded of ("vip-letter"): the letter's row id, the notice's
// title and the letter's subject as stored. Only written.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::json {
class Writer;
}

namespace vrk::records {

struct VipLetter {
    std::int64_t id = 0;
    std::string title;
    std::string subject;

    bool operator==(const VipLetter&) const = default;
};

// {"id", "title", "subject"}, in this order.
void write_json(json::Writer& w, const VipLetter& letter);

}  // namespace vrk::records
