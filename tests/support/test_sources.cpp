/*
 * Resolves the tests folder on each call, the environment overriding the compiled-in path.
 */
#include "tests/support/test_sources.hpp"

#include <cstdlib>

namespace vrk::test {

std::filesystem::path test_sources() {
    if (const char* root = std::getenv("VRK_TEST_SOURCE_DIR")) return root;
    return VRK_TESTS_BUILT_FROM;
}

}  // namespace vrk::test
