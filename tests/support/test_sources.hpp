// Where the tests' own files (fixtures, scripts, the fuzz corpora beside them)
// are found when a test runs.
#pragma once

#include <filesystem>

namespace vrk::test {

// The tests/ folder of the source tree: CTest names it in VRK_TEST_SOURCE_DIR;
// run by hand, the folder this library was built from.
std::filesystem::path test_sources();

}  // namespace vrk::test
