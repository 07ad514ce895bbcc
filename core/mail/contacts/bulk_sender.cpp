#include "core/mail/contacts/bulk_sender.hpp"

namespace vrk::mail {

bool is_bulk_sender(std::string_view lowered) {
    static constexpr std::string_view kWords[] = {
        "noreply", "no-reply", "no_reply", "donotreply", "notification", "newsletter",
        "news@",   "rassylka", "mailer",   "info@",      "hello@",       "marketing",
    };
    for (auto word : kWords)
        if (lowered.find(word) != std::string_view::npos) return true;
    return false;
}

}  // namespace vrk::mail
