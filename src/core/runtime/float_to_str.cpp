// SPDX-License-Identifier: MIT
#include "float_to_str.h"

#include <array>
#include <charconv>

// Has to_chars write the digits with a point, whatever the C locale, then splices in the caller's
// symbol.
std::string FloatToStr(double value, std::string_view decimalSymbol) {
    // A sign, 15 digits, the point and an exponent such as e-308 need at most 22 characters.
    std::array<char, 32> buffer;
    // The general format leaves out trailing zeros, and a bare point with them.
    const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::general, 15)
                          .ptr;
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t point = text.find('.');
    // Texts such as 12, 1e+20 or inf have no point to replace.
    if (point == std::string_view::npos) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size() - 1 + decimalSymbol.size());
    result.append(text.substr(0, point)).append(decimalSymbol).append(text.substr(point + 1));
    return result;
}
