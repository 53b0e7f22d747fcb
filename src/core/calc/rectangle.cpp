// SPDX-License-Identifier: MIT
#include "rectangle.h"

#include "float_to_str.h"
#include "str_to_int.h"

#include <cmath>
#include <limits>

namespace {

// Whether sqrt(n) lies above the midpoint m between root and the next double up, decided exactly.
// With h = 2^-p half that step and r = floor(root), m = r + g * h with g odd, so n > m² holds
// exactly when 2^p * t > g², t = (n - r²) * 2^p - 2 * r * g. For 2^26 <= root < 2^32 (so p <= 27)
// and root within a step of sqrt(n), all of it fits in 64 bits.
bool RootAboveMidpoint(std::uint64_t n, double root) {
    const double halfStep =
        (std::nextafter(root, std::numeric_limits<double>::infinity()) - root) / 2;
    const int p = -std::ilogb(halfStep);
    const auto r = static_cast<std::uint64_t>(root);
    const auto g = static_cast<std::int64_t>(std::ldexp(root - static_cast<double>(r), p)) + 1;
    const auto remainder = static_cast<std::int64_t>(n - r * r);
    const std::int64_t t =
        remainder * (std::int64_t{1} << p) - 2 * static_cast<std::int64_t>(r) * g;
    if (t <= 0) {
        return false;
    }
    if (t >= std::int64_t{1} << p) {
        return true;
    }
    return (t << p) > g * g;
}

// No standard function takes the root of a 64-bit integer: sqrt rounds correctly, but above 2^53
// its argument no longer holds n exactly, and that first rounding can put the result one step off
// either way, which the exact midpoint tests mend.
double NearestSquareRoot(std::uint64_t n) {
    const double root = std::sqrt(static_cast<double>(n));
    if (n <= std::uint64_t{1} << std::numeric_limits<double>::digits) {
        return root;
    }
    if (RootAboveMidpoint(n, root)) {
        return std::nextafter(root, std::numeric_limits<double>::infinity());
    }
    const double below = std::nextafter(root, 0.0);
    return RootAboveMidpoint(n, below) ? root : below;
}

} // namespace

double Diagonal(std::int32_t sideA, std::int32_t sideB) {
    // Each square is at most 2^62, so their sum (at most 2^63) fits unsigned 64 bits.
    const auto square = [](std::int64_t side) { return static_cast<std::uint64_t>(side * side); };
    return NearestSquareRoot(square(sideA) + square(sideB));
}

RectangleTexts ComputeRectangle(std::string_view sideA, std::string_view sideB,
                                std::string_view decimalSymbol) {
    const std::int32_t a = StrToInt(sideA);
    const std::int32_t b = StrToInt(sideB);
    return RectangleTexts{std::to_string(std::int64_t{a} * b),
                          std::to_string((std::int64_t{a} + b) * 2),
                          FloatToStr(Diagonal(a, b), decimalSymbol)};
}
