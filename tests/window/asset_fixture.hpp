// Asset tables made in the test: files compressed with Brotli as the build
// step does, in a table that owns its bytes. Also the placeholder page's files,
// read from the source tree, so window tests do not depend on the front end.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window/asset_table.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

class OwnedAssetTable {
public:
    explicit OwnedAssetTable(const std::map<std::string, std::string>& files, std::size_t keep_from = 256 * 1024) {
        for (const auto& [key, plain] : files) {  // std::map: sorted by key bytes
            std::string packed(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
            std::size_t size = packed.size();
            if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                       reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                       reinterpret_cast<std::uint8_t*>(packed.data())))
                throw std::runtime_error("brotli");
            packed.resize(size);
            packed_.push_back(std::make_unique<std::string>(std::move(packed)));
            keys_.push_back(std::make_unique<std::string>(key));
            entries_.push_back({*keys_.back(), packed_.back()->data(), packed_.back()->size(), plain.size()});
        }
        table_ = std::make_unique<window::AssetTable>(entries_, keep_from);
    }
    const window::AssetTable& table() const { return *table_; }

private:
    std::vector<std::unique_ptr<std::string>> keys_;
    std::vector<std::unique_ptr<std::string>> packed_;
    std::vector<window::AssetEntry> entries_;
    std::unique_ptr<window::AssetTable> table_;
};

// The placeholder page's files under their site keys.
inline std::map<std::string, std::string> placeholder_files() {
    // CTest names the tests' source folder; run by hand, this header sits in
    // tests/window/ of the source tree (a relative name when the compiler cache
    // rewrites paths, then from the build folder).
    const char* tests = std::getenv("VRK_TEST_SOURCE_DIR");
    const std::filesystem::path root =
        ((tests ? std::filesystem::path(tests) : std::filesystem::path(__FILE__).parent_path().parent_path()) /
         "../app/window/placeholder")
            .lexically_normal();
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files["/" + item.path().lexically_relative(root).generic_string()] = read_file(item.path());
    if (files.empty()) throw std::runtime_error("no placeholder files under " + root.string());
    return files;
}

}  // namespace vrk::test
