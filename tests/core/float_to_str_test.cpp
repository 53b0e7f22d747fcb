// SPDX-License-Identifier: MIT
#include "float_to_str.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace {

TEST(FloatToStr, WritesFifteenSignificantDigits) {
    const struct {
        double value;
        std::string_view text;
    } cases[] = {
        {0, "0"},
        {5, "5"},
        {std::sqrt(2.0), "1,4142135623731"}, // its 15th digit, a zero, is dropped
        {100.00499987500625, "100,004999875006"},
        {9999.9999999999999, "10000"}, // the rounding carries into a new digit
        {99999.999999999985, "100000"},
        {4294967295.0, "4294967295"},
        {4294967295.5, "4294967295,5"},
        {4294967296.0, "4294967296"},
        {2500000000.0, "2500000000"},
        {0.5, "0,5"},
        {0.0001, "0,0001"},
        {0.00001, "1e-05"},
        {1e15, "1e+15"},
        {-12.5, "-12,5"},
        // Exact halves go to the even neighbour.
        {1.000030517578125, "1,00003051757812"},
        {1.000091552734375, "1,00009155273438"},
        {1000000000.015625, "1000000000,01562"},
        {1000000000.046875, "1000000000,04688"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatToStr(c.value, ","), c.text);
    }
}

TEST(FloatToStr, PutsInTheDecimalSymbolAsGiven) {
    EXPECT_EQ(FloatToStr(12.25, "."), "12.25");
    EXPECT_EQ(FloatToStr(12.25, "\u066B"), "12\u066B25");
    EXPECT_EQ(FloatToStr(12.25, ""), "1225");
    EXPECT_EQ(FloatToStr(12, "\u066B"), "12");
}

// The standard's general format, which the program's output must match digit for digit.
std::string StandardGeneral15(double value) {
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    return std::string(buffer.data(), result.ptr);
}

TEST(FloatToStr, MatchesTheStandardGeneralFormatUpToTwoToThe32) {
    std::mt19937_64 random(20240608);
    const auto check = [](double value) {
        ASSERT_EQ(FloatToStr(value, "."), StandardGeneral15(value)) << std::hexfloat << value;
    };
    for (int i = 0; i < 100000 && !HasFailure(); ++i) {
        // Any mantissa at any binary exponent in the range.
        const auto mantissa = static_cast<double>((random() >> 11) | (std::uint64_t{1} << 52));
        check(std::ldexp(mantissa, static_cast<int>(random() % 32) - 52));
        // Few fraction bits: exact halves at the 15th digit.
        check(static_cast<double>(random() % (std::uint64_t{1} << 32) | 1) /
              static_cast<double>(std::uint64_t{1} << (random() % 22)));
        // Square roots of integers, as the diagonal is.
        check(std::sqrt(static_cast<double>(random() >> 1 | 1)));
    }
}

} // namespace
