// Reads a letter fixture kept beside the parse tests (tests/parse/fixtures).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vrk::test {

inline std::string parse_fixture(const std::string& name) {
    const char* root = std::getenv("VRK_TEST_SOURCE_DIR");
    const std::filesystem::path dir = root ? std::filesystem::path(root) / "parse" / "fixtures"
                                           : std::filesystem::path(__FILE__).parent_path() / "fixtures";
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace vrk::test
