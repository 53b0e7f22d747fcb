#include "core/float_to_str.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<double, 15> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};

// Writes 1 <= value < 2^32 as to_chars's general format with 15 digits would, and returns the end.
// By hand because that to_chars call alone takes half the time of a whole rectangle, while in this
// range the 15 digits are one product by a power of ten, rounded exactly with fma's help.
char* WriteSignificant15(double value, char* first, char* last) {
    const auto integerDigits =
        static_cast<int>(std::to_chars(first, last, static_cast<std::uint32_t>(value)).ptr - first);
    const double scale = kPowersOfTen[static_cast<std::size_t>(15 - integerDigits)];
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
    // Digits written one place on, to make room for the point; a carry (9999.99...95 to 10000)
    // brings one more integer digit, followed by zeros only.
    char* end = std::to_chars(first + 1, last, digits).ptr;
    const auto integerLength = (end - first - 1) - (15 - integerDigits);
    std::copy_n(first + 1, integerLength, first);
    first[integerLength] = '.';
    while (end[-1] == '0') {
        --end;
    }
    return end[-1] == '.' ? end - 1 : end;
}

} // namespace

std::string FloatToStr(double value, std::string_view decimalSymbol) {
    std::array<char, 32> buffer;
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    char* const end = value >= 1 && value < 0x1p32
                          ? WriteSignificant15(value, first, last)
                          : std::to_chars(first, last, value, std::chars_format::general, 15).ptr;
    const std::string_view digits(first, static_cast<std::size_t>(end - first));
    const std::size_t point = digits.find('.');
    if (point == std::string_view::npos) {
        return std::string(digits);
    }
    std::string text;
    text.reserve(digits.size() - 1 + decimalSymbol.size());
    text.append(digits.substr(0, point)).append(decimalSymbol).append(digits.substr(point + 1));
    return text;
}
