/*
 * Writes UIDs as comma-joined sequence sets, as one text or packed in order into several bounded
 * ones.
 */
#include "core/mail/imap/uid_set.hpp"

namespace vrk::mail {

std::string uid_set_string(std::span<const std::uint32_t> uids) {
    std::string out;
    for (const std::uint32_t uid : uids) {
        if (!out.empty()) out.push_back(',');
        out += std::to_string(uid);
    }
    return out;
}

std::vector<std::string> uid_set_chunks(std::span<const std::uint32_t> uids, std::size_t max_length) {
    std::vector<std::string> chunks;
    std::string current;
    for (const std::uint32_t uid : uids) {
        const std::string number = std::to_string(uid);
        // The 1 is the comma. With a bound of 7, "10,11" has 5 characters and adding 12 would need
        // 5 + 1 + 2 = 8, so 12 opens the next set.
        if (!current.empty() && current.size() + 1 + number.size() > max_length) {
            chunks.push_back(std::move(current));
            current.clear();
        }
        if (!current.empty()) current.push_back(',');
        current += number;
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    return chunks;
}

}  // namespace vrk::mail
