// Facts a thread's letters state outright, found without a model by fixed
// patterns: amounts, percentages, deadlines and other dates, bank accounts
// with their bank code, taxpayer numbers and phone numbers, each with the
// words around its first occurrence and the letters it occurs in. Pure text
// work; loading the letters and what the facts are shown for are the callers'.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::facts {

// `kind` is one of "срок", "сумма", "счёт", "ИНН", "процент", "дата",
// "телефон"; `letters` are the 1-based positions of the texts that hold the
// fact, in the order first met, never empty.
struct PatternFact {
    std::string kind;
    std::string value;
    std::string context;  // "…" + the words around + "…"; empty for the two requisite kinds
    std::vector<std::int64_t> letters;

    bool operator==(const PatternFact&) const = default;
};

// {"kind", "value", "context", "letters"}, in this order.
void write_json(json::Writer& w, const PatternFact& fact);

// One text per letter, in the thread's order. No two facts share a kind and a
// normalised value; the list is ordered by kind (deadlines, amounts, accounts,
// taxpayer numbers, percentages, dates, phones), each kind in the order found.
std::vector<PatternFact> extract_facts(std::span<const std::string> texts);

// The value as facts are told apart: lower-cased, every white-space character
// removed, "руб", "рублей", "рубля", "рубль", "руб." and "р." written "₽".
std::string normalise_fact_value(std::string_view value);

}  // namespace vrk::facts
