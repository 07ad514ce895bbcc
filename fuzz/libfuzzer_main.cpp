// libFuzzer's entry, built once per target with VRK_FUZZ_ENTRY naming the
// target's function: a broken rule ends the run like a crash, so the input is
// kept as one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const vrk::fuzz::Finding finding = vrk::fuzz::VRK_FUZZ_ENTRY(bytes)) {
        std::fprintf(stderr, "rule broken: %s\n", finding->c_str());
        std::abort();
    }
    return 0;
}
