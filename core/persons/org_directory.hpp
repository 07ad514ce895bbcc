// The organisation directory as the organisation's service answers "directory":
// its people with their further addresses, groups and attributes, and its
// service mailboxes. Only the records and their reading; asking the service
// is the chat connection's, keeping them is directory_replace.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::json {
class RecordReader;
}

namespace vrk::persons {

struct DirPerson {
    static constexpr std::string_view kDecodingName = "DirPerson";
    std::string email;  // required
    std::string name;
    std::string title;
    std::string dept;
    std::string phone;
    std::vector<std::string> aliases;  // further addresses of the same person
    std::vector<std::string> groups;
    std::map<std::string, std::string> extra;
    void read(json::RecordReader& r);
    bool operator==(const DirPerson&) const = default;
};

struct DirService {
    static constexpr std::string_view kDecodingName = "DirService";
    std::string email;  // required
    std::string name;
    std::string kind;
    void read(json::RecordReader& r);
    bool operator==(const DirService&) const = default;
};

// Read from an object or from an array of up to five elements in field order;
// every field may be missing.
struct Directory {
    static constexpr std::string_view kDecodingName = "Directory";
    std::string source;  // empty: the organisation keeps no directory for the mailbox
    std::int64_t updated = 0;
    std::vector<DirPerson> people;
    std::vector<DirService> services;
    std::optional<std::string> error;  // the service's note on a partial directory
    void read(json::RecordReader& r);
    bool operator==(const Directory&) const = default;
};

}  // namespace vrk::persons
