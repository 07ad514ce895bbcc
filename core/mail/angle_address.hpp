// An address as people paste it, "  <ivan@corp.ru> ", made bare: the one rule
// for taking the angle brackets off an address written by hand or copied from
// a header. Checking that the rest is an address is the callers'.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// White space trimmed, then every "<" and ">" at both ends removed (white
// space inside the brackets stays).
std::string strip_angle_part(std::string_view text);

}  // namespace vrk::mail
