// The widening of 16-bit weights: every class of value a half or a bfloat can
// hold, since an export may store any tensor in either.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/semantic/tensor_file.hpp"

using vrk::semantic::float_of_bf16;
using vrk::semantic::float_of_f16;

TEST(TensorFile, WidensHalfFloatsExactly) {
    struct Case {
        std::uint16_t bits;
        float value;
    };
    const Case cases[] = {
        {0x0000, 0.0f},
        {0x3c00, 1.0f},
        {0xc000, -2.0f},
        {0x3555, 0.333251953125f},
        {0x7bff, 65504.0f},
        {0x0400, std::ldexp(1.0f, -14)},  // smallest normal
        {0x0001, std::ldexp(1.0f, -24)},
        {0x03ff, std::ldexp(1023.0f, -24)},  // subnormals
        {0x8001, -std::ldexp(1.0f, -24)},
        {0x7c00, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) EXPECT_EQ(float_of_f16(c.bits), c.value) << std::hex << c.bits;
    EXPECT_TRUE(std::signbit(float_of_f16(0x8000)));
    EXPECT_TRUE(std::isnan(float_of_f16(0x7e00)));
}

TEST(TensorFile, WidensBfloatsExactly) {
    struct Case {
        std::uint16_t bits;
        float value;
    };
    const Case cases[] = {
        {0x3f80, 1.0f}, {0xc040, -3.0f}, {0x3e80, 0.25f}, {0x0001, std::ldexp(1.0f, -133)}, {0x7f7f, 0x1.fep127f},
    };
    for (const auto& c : cases) EXPECT_EQ(float_of_bf16(c.bits), c.value) << std::hex << c.bits;
}
