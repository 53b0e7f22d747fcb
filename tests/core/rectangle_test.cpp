// SPDX-License-Identifier: MIT
#include "exception.h"
#include "rectangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(ComputeRectangle, GivesAreaPerimeterAndDiagonalTexts) {
    const struct {
        std::string_view sideA, sideB, decimalSymbol;
        RectangleTexts expected;
    } cases[] = {
        {"3", "4", ",", {"12", "14", "5"}},
        {"1", "1", ",", {"1", "4", "1,4142135623731"}},
        {"10", "10", ",", {"100", "40", "14,142135623731"}},
        {"1", "2", ",", {"2", "6", "2,23606797749979"}},
        {"100", "1", ",", {"100", "202", "100,004999875006"}},
        {"0", "0", ",", {"0", "0", "0"}},
        {"7", "0", ",", {"0", "14", "7"}},
        {"-3", "4", ",", {"-12", "2", "5"}},
        {" 7", "$A", ".", {"70", "34", "12.2065556157337"}},
        // The decimal symbol is put in as given, however many bytes it has.
        {"1", "1", ".", {"1", "4", "1.4142135623731"}},
        {"1", "1", "\u066B", {"1", "4", "1\u066B4142135623731"}},
        {"3", "4", "\u066B", {"12", "14", "5"}},
        // Beyond 32 bits the results stay exact.
        {"50000", "50000", ",", {"2500000000", "200000", "70710,6781186548"}},
        {"-2147483648",
         "-2147483648",
         ",",
         {"4611686018427387904", "-8589934592", "3037000499,97605"}},
        {"2147483647",
         "2147483647",
         ".",
         {"4611686014132420609", "8589934588", "3037000498.56184"}},
        {"-2147483648", "$7FFFFFFF", ".", {"-4611686016279904256", "-2", "3037000499.26894"}},
        {"$FFFFFFFF", "-2147483648", ".", {"2147483648", "-4294967298", "2147483648"}},
        // Sums of squares whose conversion to double alone would shift the last digit shown.
        {"521640131", "2055319893", ".", {"1072137338231425983", "5153920048", "2120483031.96023"}},
        {"-2077754713",
         "-1204437085",
         ".",
         {"2502524829870731605", "-6564383596", "2401610571.91148"}},
        {"-202622777", "-46671294", ".", {"9456667196463438", "-498588142", "207928351.705163"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sideA) + " | " + std::string(c.sideB));
        const RectangleTexts texts = ComputeRectangle(c.sideA, c.sideB, c.decimalSymbol);
        EXPECT_EQ(texts.area, c.expected.area);
        EXPECT_EQ(texts.perimeter, c.expected.perimeter);
        EXPECT_EQ(texts.diagonal, c.expected.diagonal);
    }
}

TEST(ComputeRectangle, NamesTheFirstInvalidSide) {
    const struct {
        std::string_view sideA, sideB, named;
    } cases[] = {
        {"x1", "abc", "abc"}, {"abc", "xyz", "abc"}, {"", "5", ""},
        {"7 ", "1", "7 "},    {"1", "", ""},         {"2147483647", "2147483648", "2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sideA) + " | " + std::string(c.sideB));
        try {
            ComputeRectangle(c.sideA, c.sideB, ",");
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(),
                      "'" + std::string(c.named) + "' ist kein gültiger Integerwert");
        }
    }
}

__extension__ typedef unsigned __int128 Uint128;

std::uint64_t SumOfSquares(std::int64_t a, std::int64_t b) {
    return static_cast<std::uint64_t>(a * a) + static_cast<std::uint64_t>(b * b);
}

// Whether x is the double nearest to sqrt(n), checked in exact integers: n must lie strictly
// between the squares of the midpoints from x to its two neighbours. Scaled by 2^28 all three
// doubles are whole numbers for x >= 2^26, so twice each scaled midpoint is a sum of two of them.
bool IsNearestRoot(std::uint64_t n, double x) {
    const auto scaled = [](double v) {
        return static_cast<Uint128>(static_cast<std::uint64_t>(std::ldexp(v, 28)));
    };
    const Uint128 lower = scaled(x) + scaled(std::nextafter(x, 0.0));
    const Uint128 upper =
        scaled(x) + scaled(std::nextafter(x, std::numeric_limits<double>::infinity()));
    const Uint128 target = static_cast<Uint128>(n) << 58; // (2 * 2^28)² * n
    return lower * lower < target && target < upper * upper;
}

TEST(Diagonal, IsTheNearestDoubleAboveTwoToThe53) {
    std::mt19937_64 random(20240607);
    // Sides of every size, and small enough that many sums lie just above 2^53.
    for (const std::int32_t limit : {kMax, std::int32_t{1} << 27}) {
        std::uniform_int_distribution<std::int32_t> side(-limit, limit);
        for (int checked = 0; checked < 100000;) {
            const std::int32_t a = side(random);
            const std::int32_t b = side(random);
            const std::uint64_t n = SumOfSquares(a, b);
            if (n > std::uint64_t{1} << 53) {
                ASSERT_TRUE(IsNearestRoot(n, Diagonal(a, b))) << a << ", " << b;
                ++checked;
            }
        }
    }
    for (const std::int32_t a : {kMin, kMax}) {
        for (std::int32_t step = 0; step < 1000; ++step) {
            for (const std::int32_t b : {kMin + step, kMax - step}) {
                ASSERT_TRUE(IsNearestRoot(SumOfSquares(a, b), Diagonal(a, b))) << a << ", " << b;
            }
        }
    }
}

} // namespace
