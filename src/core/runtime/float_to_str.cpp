// SPDX-License-Identifier: MIT
#include "float_to_str.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<double, 15> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};

// A number's text on either side of its decimal point.
struct Parts {
    std::string_view integer;
    std::string_view fraction;
};

// The digits of 1 <= value < 2^32 exactly as to_chars's general format with 15 digits gives them.
// By hand because that to_chars call alone takes half the time of a whole rectangle, while in this
// range the 15 digits are one product by a power of ten, rounded exactly with fma's help.
Parts Significant15(double value, char* first, char* last) {
    const auto integerDigits = static_cast<std::size_t>(
        std::upper_bound(kPowersOfTen.begin() + 1, kPowersOfTen.begin() + 10, value) -
        kPowersOfTen.begin());
    const double scale = kPowersOfTen[15 - integerDigits];
    // Below 10^15, where double holds every whole number and half exactly.
    const double product = value * scale;
    const double whole = std::floor(product);
    // The exact product is product plus fma's error term; the sign of its distance from the
    // halfway point survives the rounding of this sum.
    const double aboveHalf = (product - whole - 0.5) + std::fma(value, scale, -product);
    auto digits = static_cast<std::uint64_t>(whole);
    if (aboveHalf > 0 || (aboveHalf == 0 && digits % 2 == 1)) {
        ++digits;
    }
    // A carry (9999.99...95 to 10000) brings one more integer digit, followed by zeros only.
    const std::string_view text(
        first, static_cast<std::size_t>(std::to_chars(first, last, digits).ptr - first));
    const std::string_view fraction = text.substr(text.size() - (15 - integerDigits));
    // All zeros leave nothing: npos + 1 is 0.
    return {text.substr(0, text.size() - fraction.size()),
            fraction.substr(0, fraction.find_last_not_of('0') + 1)};
}

Parts General15(double value, char* first, char* last) {
    const std::string_view text(
        first, static_cast<std::size_t>(
                   std::to_chars(first, last, value, std::chars_format::general, 15).ptr - first));
    const std::size_t point = std::min(text.find('.'), text.size());
    return {text.substr(0, point), text.substr(std::min(point + 1, text.size()))};
}

} // namespace

std::string FloatToStr(double value, std::string_view decimalSymbol) {
    std::array<char, 32> buffer;
    const Parts parts = value >= 1 && value < 0x1p32
                            ? Significant15(value, buffer.data(), buffer.data() + buffer.size())
                            : General15(value, buffer.data(), buffer.data() + buffer.size());
    if (parts.fraction.empty()) {
        return std::string(parts.integer);
    }
    std::string text;
    text.reserve(parts.integer.size() + decimalSymbol.size() + parts.fraction.size());
    text.append(parts.integer).append(decimalSymbol).append(parts.fraction);
    return text;
}
