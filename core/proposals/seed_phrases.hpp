// The phrases the proposal finder looks for by meaning: recent letters whose
// vectors come close to one of them join a pass's batch even when no pattern
// of letter_patterns.hpp caught them. Their order is the order they are embedded in.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vrk::proposals {

inline constexpr std::array<std::string_view, 8> kSeedPhrases = {
    "договорились созвониться или встретиться в определённый день и время",
    "просьба прислать документы или файл к сроку",
    "обещание прислать или сделать что-то к дате",
    "срок оплаты счёта",
    "сообщу о результатах позже, в середине месяца",
    "перенос встречи на другую дату",
    "нужно согласовать и подписать договор до даты",
    "напоминание о дедлайне по задаче",
};

// How close a letter must come to a phrase, and how far back letters are looked at.
inline constexpr float kSeedThreshold = 0.84f;
inline constexpr std::int64_t kSeedLookBackDays = 3;

}  // namespace vrk::proposals
