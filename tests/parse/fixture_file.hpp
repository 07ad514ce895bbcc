// Reads a letter fixture kept beside the parse tests (tests/parse/fixtures).
#pragma once

#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_sources.hpp"

namespace vrk::test {

inline std::string parse_fixture(const std::string& name) { return read_file(test_sources() / "parse" / "fixtures" / name); }

}  // namespace vrk::test
