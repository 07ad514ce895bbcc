/*
 * Keeps the groups that pass the length, ASCII digit and prefix tests, repeats included; an empty
 * group passes the digit test and falls to the length test.
 */
#include "core/mail/parse/bank_codes.hpp"

#include <algorithm>

namespace vrk::mail {

std::vector<std::string> bik_candidates(const std::vector<std::string>& first_groups) {
    std::vector<std::string> codes;
    for (const std::string& group : first_groups) {
        const bool digits = std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (group.size() == 9 && digits && group.starts_with("04")) codes.push_back(group);
    }
    return codes;
}

}  // namespace vrk::mail
