/*
 * Turns letter text into checked requisites and compares them with what a counterparty has already
 * shown. extract_requisites gathers bank codes, accounts and one taxpayer number separately, by
 * pattern, then keeps just the accounts whose control key agrees with a gathered bank code. The
 * checksums weed out most numbers that merely have the right length. first_new_requisite takes
 * that output and relies on the order of the known list. Nothing is kept between calls but the
 * patterns, each built on first use.
 */
#include "core/requisites/requisite_scan.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/mail/parse/bank_codes.hpp"
#include "core/text/pattern.hpp"

namespace vrk::requisites {
namespace {

// A run of digits that may be split by spaces and no-break spaces, as accounts
// are often written in groups of four.
const text::Pattern& digits_regex() {
    static const text::Pattern p(R"(\d(?:[\d \x{00A0}]*\d)?)");
    return p;
}

const text::Pattern& bik_regex() {
    // The closing \b refuses a longer number: ten digits after the label give no match, rather
    // than their first nine.
    static const text::Pattern p(R"((?i)БИК[^\d]{0,12}(\d{9})\b)");
    return p;
}

const text::Pattern& inn_regex() {
    static const text::Pattern p(R"((?i)ИНН[^\d]{0,12}(\d{12}|\d{10})\b)");
    return p;
}

// Calls `on` with every match, left to right, and the text it was found in.
// None of the patterns here matches an empty text, so every step advances.
template <class F>
void each_match(const text::Pattern& pattern, std::string_view text, F&& on) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::string_view rest = text.substr(from);
        auto match = pattern.first_match(rest);
        if (!match) return;
        // Match offsets count from the start of `rest`, not of `text`, so the callback must slice
        // the view it is handed.
        on(*match, rest);
        from += std::max<std::size_t>(match->end(), 1);
    }
}

constexpr std::size_t kAccountDigits = 20;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_ascii_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_ascii_digit);
}

int digit(char c) {
    return c - '0';
}

// Weighted sum of the first N digits, modulo 11, with a remainder of 10 turned into 0. For
// 1234567894 the nine weights give 279, and 279 % 11 = 4, the tenth digit. The caller must pass at
// least N characters, all digits.
template <std::size_t N>
int control_digit(std::string_view digits, const std::array<int, N>& weights) {
    int sum = 0;
    for (std::size_t i = 0; i < N; ++i) sum += digit(digits[i]) * weights[i];
    return sum % 11 % 10;
}

enum class InnKind { Organisation, Person, Other };

InnKind inn_kind(const std::string& inn) {
    if (inn.size() == 10) return InnKind::Organisation;
    if (inn.size() == 12) return InnKind::Person;
    return InnKind::Other;
}

}  // namespace

bool inn_is_valid(std::string_view inn) {
    // An empty text passes this test and is turned away by the length checks below.
    if (!all_ascii_digits(inn)) return false;
    if (inn.size() == 10) {
        return control_digit(inn, std::array{2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn[9]);
    }
    if (inn.size() == 12) {
        // The second control digit also covers the first one, hence eleven weights instead of ten.
        return control_digit(inn, std::array{7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn[10]) &&
               control_digit(inn, std::array{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn[11]);
    }
    return false;
}

bool account_matches_bik(std::string_view bik, std::string_view account) {
    // The length test comes before substr(6), which then yields exactly the last three digits of
    // the code.
    if (bik.size() != 9 || !bik.starts_with("04") || !all_ascii_digits(bik) || account.size() != 20) return false;
    const std::string joined = std::string(bik.substr(6)) + std::string(account);
    if (!all_ascii_digits(joined)) return false;
    static constexpr std::array<int, 3> kWeights = {7, 1, 3};
    int sum = 0;
    // The weights 7, 1, 3 repeat over the 23 joined digits and only the last digit of each product
    // counts: a code ending in 225 starts the sum with 4 + 2 + 5 = 11.
    for (std::size_t i = 0; i < joined.size(); ++i) sum += digit(joined[i]) * kWeights[i % 3] % 10;
    return sum % 10 == 0;
}

std::vector<Requisite> extract_requisites(std::string_view text) {
    // Every requisite found holds an account of 20 ASCII digits; most letters
    // have fewer digits in all, and a count is far cheaper than the patterns.
    if (static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_ascii_digit)) < kAccountDigits) return {};
    std::vector<std::string> labelled;
    each_match(bik_regex(), text, [&](const text::PatternMatch& m, std::string_view in) {
        labelled.emplace_back(m.group(in, 1).value_or(""));
    });
    std::vector<std::string> biks = mail::bik_candidates(labelled);

    std::vector<std::string> accounts;
    each_match(digits_regex(), text, [&](const text::PatternMatch& m, std::string_view in) {
        std::string digits;
        const std::string_view run = in.substr(m.start(), m.end() - m.start());
        // Works on bytes, so both bytes of a UTF-8 no-break space drop out along with plain
        // spaces: "4070 2810" becomes 40702810.
        for (char c : run)
            if (is_ascii_digit(c)) digits.push_back(c);
        if (digits.size() == 9 && digits.starts_with("04"))
            biks.push_back(std::move(digits));
        else if (digits.size() == kAccountDigits)
            accounts.push_back(std::move(digits));
    });
    // unique removes only adjacent repeats, so it needs the sort; the sort also lets find_if below
    // settle on the smallest matching code wherever it stood in the letter.
    std::sort(biks.begin(), biks.end());
    biks.erase(std::unique(biks.begin(), biks.end()), biks.end());

    std::optional<std::string> inn;
    each_match(inn_regex(), text, [&](const text::PatternMatch& m, std::string_view in) {
        const auto candidate = m.group(in, 1).value_or("");
        // A labelled number with wrong control digits does not use up the slot; a later valid one
        // can still fill it.
        if (!inn && inn_is_valid(candidate)) inn = std::string(candidate);
    });

    std::vector<Requisite> found;
    for (const auto& account : accounts) {
        if (account.starts_with("301")) continue;
        auto bik = std::find_if(biks.begin(), biks.end(),
                                [&](const std::string& b) { return account_matches_bik(b, account); });
        if (bik == biks.end()) continue;
        Requisite r{inn, *bik, account};
        if (std::find(found.begin(), found.end(), r) == found.end()) found.push_back(std::move(r));
    }
    return found;
}

bool recipient_type_changed(const Requisite& before, const Requisite& after) {
    // A missing number says nothing about the recipient, so it does not count as a change.
    if (!before.inn || !after.inn) return false;
    return inn_kind(*before.inn) != inn_kind(*after.inn);
}

std::optional<NewRequisite> first_new_requisite(const std::vector<Requisite>& known,
                                                const std::vector<Requisite>& found) {
    // With no history there is nothing to differ from: a counterparty's first requisites become
    // the baseline without an alert.
    if (known.empty()) return std::nullopt;
    for (const auto& f : found) {
        const bool seen = std::any_of(known.begin(), known.end(),
                                      [&](const Requisite& k) { return k.bik == f.bik && k.account == f.account; });
        if (!seen) return NewRequisite{known.front(), f, recipient_type_changed(known.front(), f)};
    }
    return std::nullopt;
}

}  // namespace vrk::requisites
