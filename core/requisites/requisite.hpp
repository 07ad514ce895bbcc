// Requisite: one set of bank requisites found in a letter (taxpayer number, bank
// code, account). Every member is text, never a number: leading zeros matter.
// Finding requisites in text and noticing their change live elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::requisites {

struct Requisite {
    static constexpr std::string_view kDecodingName = "Requisite";

    std::optional<std::string> inn;  // 10 digits (an organisation) or 12 (a person)
    std::string bik;                 // 9 digits
    std::string account;             // 20 digits

    // Reads the object form (a missing or null "inn" is absent) or the array
    // form of exactly three elements [inn, bik, account].
    static Result<Requisite> from_json(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const Requisite&) const = default;
};

// {"inn":…,"bik":…,"account":…}, "inn" null when absent.
void write_json(json::Writer& w, const Requisite& r);

}  // namespace vrk::requisites
