/*
 * Turns role and kind words into small numbers through two fixed tables, searched from the front
 * by exact comparison. Folder order compares those ranks first and looks at labels only when they
 * are equal, while fact kinds give their rank directly.
 */
#include "core/mail/parse/ordering.hpp"

#include <array>
#include <utility>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Must stay above every rank in the tables (the highest is 6) so that unknown words sort last.
constexpr int kOtherRank = 9;

template <std::size_t N>
int rank_in(const std::array<std::pair<std::string_view, int>, N>& table, std::string_view word) {
    for (const auto& [known, rank] : table) {
        if (word == known) return rank;
    }
    return kOtherRank;
}

constexpr std::array<std::pair<std::string_view, int>, 6> kFolderRoles = {{
    {"inbox", 0}, {"drafts", 1}, {"sent", 2}, {"archive", 3}, {"junk", 4}, {"trash", 5},
}};

constexpr std::array<std::pair<std::string_view, int>, 7> kFactKinds = {{
    {"срок", 0}, {"сумма", 1}, {"счёт", 2}, {"ИНН", 3}, {"процент", 4}, {"дата", 5}, {"телефон", 6},
}};

}  // namespace

bool shared_folder_order(const SharedFolderPlace& a, const SharedFolderPlace& b) {
    const int rank_a = rank_in(kFolderRoles, a.role);
    const int rank_b = rank_in(kFolderRoles, b.role);
    if (rank_a != rank_b) return rank_a < rank_b;
    // std::string compares bytes as unsigned, which is UTF-8 code point order.
    return text::to_lower(a.label) < text::to_lower(b.label);
}

int fact_kind_rank(std::string_view kind) { return rank_in(kFactKinds, kind); }

}  // namespace vrk::mail
