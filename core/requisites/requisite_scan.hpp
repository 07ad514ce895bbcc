// Finding Russian bank requisites (taxpayer number, bank code, account) in the
// text of a letter, with their control digits checked, and telling whether a
// letter brings requisites new for a counterparty. Pure functions: no store,
// no failure; text that does not fit yields nothing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/requisites/requisite.hpp"

namespace vrk::requisites {

// The requisites of the text, in the order of their accounts, without repeats.
// Each 20-digit account (not a correspondent account, "301…") is paired with the
// smallest bank code of the text that its control key checks against; the first
// valid taxpayer number after "ИНН" goes into every requisite.
std::vector<Requisite> extract_requisites(std::string_view text);

// Whether the text is a taxpayer number of 10 or 12 ASCII digits whose control
// digits are right.
bool inn_is_valid(std::string_view inn);

// The Bank of Russia control-key check of an account held at the bank `bik`.
bool account_matches_bik(std::string_view bik, std::string_view account);

// What a letter brings that the counterparty had not shown before.
struct NewRequisite {
    Requisite before;  // the most recently seen known requisites
    Requisite after;   // the first found requisites whose bank code and account are not known
    bool recipient_type_changed = false;
    bool operator==(const NewRequisite&) const = default;
};

// `known` most recently seen first. Nothing when either list is empty or when
// every found (bank code, account) pair is known; the taxpayer number is not
// compared.
std::optional<NewRequisite> first_new_requisite(const std::vector<Requisite>& known,
                                                const std::vector<Requisite>& found);

// Whether the two taxpayer numbers are of different kinds (10 digits: an
// organisation, 12: a person, other lengths: other); false when either is missing.
bool recipient_type_changed(const Requisite& before, const Requisite& after);

}  // namespace vrk::requisites
