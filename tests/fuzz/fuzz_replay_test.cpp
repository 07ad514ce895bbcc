// Replays the fuzz targets in the ordinary build: each target's entry function
// over its seed corpus (fuzz/corpus/<target>/) and every input that once broke
// it (fuzz/regressions/<target>/; inputs in a "pending" folder beneath wait for
// a fix and are left out), and over inputs made from the seeds by a fixed
// series of mutations with the target's dictionary, so every run tries the same
// ones. The rules each target checks are its own (fuzz/<target>.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_sources.hpp"

namespace vrk::fuzz {

// Test names and failures show the target by its name.
void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

}  // namespace vrk::fuzz

namespace {

namespace fs = std::filesystem;
using vrk::fuzz::FuzzTarget;

fs::path fuzz_dir() { return vrk::test::test_sources().parent_path() / "fuzz"; }

// The files directly in the folder, by name.
std::vector<fs::path> inputs_in(const fs::path& dir) {
    std::vector<fs::path> out;
    if (!fs::is_directory(dir)) return out;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The quoted values of a libFuzzer dictionary, with its \\, \" and \xNN escapes.
std::vector<std::string> dictionary_tokens(const fs::path& path) {
    std::vector<std::string> tokens;
    std::istringstream lines(vrk::test::read_file(path));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find('"');
        if (line.starts_with("#") || open == std::string::npos) continue;
        std::string token;
        for (std::size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                if (line[i + 1] == 'x' && i + 3 < line.size()) {
                    token += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else {
                    token += line[++i];
                }
                continue;
            }
            token += line[i];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string mutate(std::string input, const std::vector<std::string>& tokens, std::mt19937& random) {
    const int rounds = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < rounds; ++i) {
        const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
        switch (random() % 5) {
            case 0:
                if (at < input.size()) input[at] = static_cast<char>(random() % 256);
                break;
            case 1: input.insert(at, 1, static_cast<char>(random() % 256)); break;
            case 2: input.erase(at, random() % 8); break;
            case 3:
                if (!tokens.empty()) input.insert(at, tokens[random() % tokens.size()]);
                break;
            case 4:
                if (at < input.size()) input.insert(random() % (input.size() + 1), input.substr(at, random() % 16));
                break;
        }
    }
    return input;
}

class FuzzReplay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndEveryInputThatOnceFailedKeepTheRules) {
    const FuzzTarget target = GetParam();
    const auto seeds = inputs_in(fuzz_dir() / "corpus" / target.name);
    ASSERT_GE(seeds.size(), 3u) << "no seed corpus found under " << fuzz_dir();
    auto inputs = seeds;
    const auto regressions = inputs_in(fuzz_dir() / "regressions" / target.name);
    inputs.insert(inputs.end(), regressions.begin(), regressions.end());
    for (const fs::path& input : inputs) {
        const vrk::fuzz::Finding finding = target.run(vrk::test::read_file(input));
        EXPECT_FALSE(finding.has_value()) << input << ": " << finding.value_or("");
    }
}

TEST_P(FuzzReplay, MutatedSeedsKeepTheRules) {
    // A letter goes through GMime twice per input, some twenty times the cost
    // of one input of the other readers.
    const FuzzTarget target = GetParam();
    const int inputs = target.name == "letter_parser" ? 5000 : 30000;
    std::vector<std::string> seeds;
    for (const fs::path& seed : inputs_in(fuzz_dir() / "corpus" / target.name)) seeds.push_back(vrk::test::read_file(seed));
    ASSERT_FALSE(seeds.empty());
    const auto tokens = dictionary_tokens(fuzz_dir() / "dict" / (std::string(target.name) + ".dict"));
    ASSERT_FALSE(tokens.empty());
    std::mt19937 random(20250305);
    for (int i = 0; i < inputs; ++i) {
        const std::string input = mutate(seeds[random() % seeds.size()], tokens, random);
        const vrk::fuzz::Finding finding = target.run(input);
        ASSERT_FALSE(finding.has_value()) << "mutated input " << i << ": " << *finding << "\n" << testing::PrintToString(input);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(vrk::fuzz::kFuzzTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
