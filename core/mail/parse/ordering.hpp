// Fixed orders that other subsystems sort by: the folders of a shared mailbox
// in the folder list, and the kinds of facts found in a text. Both are used as
// keys of stable sorts, so ties keep the order the caller read them in.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// A folder of a shared mailbox as far as its place in the list goes.
struct SharedFolderPlace {
    std::string role;   // "inbox", "sent", … (exact case)
    std::string label;  // the name shown
};

// Whether `a` goes before `b`: inbox, drafts, sent, archive, junk, trash, then
// the rest; within one rank by lower-cased label.
bool shared_folder_order(const SharedFolderPlace& a, const SharedFolderPlace& b);

// 0 "срок", 1 "сумма", 2 "счёт", 3 "ИНН", 4 "процент", 5 "дата", 6 "телефон",
// 9 for any other kind word (exact, case-sensitive).
int fact_kind_rank(std::string_view kind);

}  // namespace vrk::mail
