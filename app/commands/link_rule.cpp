/*
 * Compares a link with a fixed list of prefixes and refuses it when none fits, the empty string
 * included.
 */
#include "app/commands/link_rule.hpp"

namespace vrk::commands {

bool is_openable_link(std::string_view url) {
    static constexpr std::string_view kAllowed[] = {"https://", "http://", "mailto:", "tg://resolve?",
                                                    "tg://openmessage?", "tg://privatepost?"};
    for (auto prefix : kAllowed)
        if (url.starts_with(prefix)) return true;
    return false;
}

}  // namespace vrk::commands
