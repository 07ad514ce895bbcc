// Filtering the bank identifier codes (БИК) that the requisites finder's
// pattern matched: Russian BICs are nine digits and begin with "04". Finding
// them in text is the finder's work.
#pragma once

#include <string>
#include <vector>

namespace vrk::mail {

// Of the first capture group of each match, those that are exactly nine ASCII
// digits beginning "04", in order.
std::vector<std::string> bik_candidates(const std::vector<std::string>& first_groups);

}  // namespace vrk::mail
