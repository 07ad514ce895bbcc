/*
 * Flattens the SEARCH answers among a command's untagged responses into one list, in order of
 * arrival and with repeats kept.
 */
#include "core/mail/imap/search_response.hpp"

namespace vrk::mail::imap {

std::vector<std::uint32_t> searched_numbers(const std::vector<Response>& untagged) {
    std::vector<std::uint32_t> numbers;
    for (const auto& response : untagged) {
        if (response.condition != Condition::None || response.data.empty() || !response.data[0].is_atom("SEARCH"))
            continue;
        // Starts at 1 because item 0 is the SEARCH atom itself.
        for (std::size_t i = 1; i < response.data.size(); ++i)
            if (const auto number = response.data[i].number()) numbers.push_back(*number);
    }
    return numbers;
}

}  // namespace vrk::mail::imap
