// SPDX-License-Identifier: MIT
// Feeds arbitrary side texts and decimal symbols to ComputeRectangle and checks what always holds:
// three texts exactly when both sides follow the reading rule, else EConvertError naming the first
// side that does not; exact area and perimeter, the diagonal in the standard's general format; and
// the same results as for the sides written in plain decimal.

#include "exception.h"
#include "rectangle.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The reading rule taken literally, character by character with its overflow check before each
// digit, as a second opinion on StrToInt, which leaves that work to from_chars.
std::optional<std::int32_t> ReadByRule(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    std::string_view digits = text.substr(i);
    bool hexadecimal = true;
    if (digits.starts_with("$") || digits.starts_with("x") || digits.starts_with("X")) {
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    } else {
        hexadecimal = false;
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hexadecimal && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hexadecimal && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        if (value > (hexadecimal ? 0x0FFFFFFFu : 214748364u)) {
            return std::nullopt;
        }
        value = value * (hexadecimal ? 16 : 10) + digit;
    }
    if (!hexadecimal && value > (negative ? 2147483648u : 2147483647u)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The standard's general format with 15 significant digits, the decimal symbol put in.
std::string General15(double value, std::string_view decimalSymbol) {
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    std::string text(buffer.data(), result.ptr);
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        text.replace(point, 1, decimalSymbol);
    }
    return text;
}

std::string NotAnInteger(std::string_view text) {
    return "'" + std::string(text) + "' ist kein gültiger Integerwert";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string sideA = input.ConsumeRandomLengthString();
    const std::string sideB = input.ConsumeRandomLengthString();
    const std::string decimalSymbol = input.ConsumeRemainingBytesAsString();

    const std::optional<std::int32_t> a = ReadByRule(sideA);
    const std::optional<std::int32_t> b = ReadByRule(sideB);
    try {
        const RectangleTexts texts = ComputeRectangle(sideA, sideB, decimalSymbol);
        Require(a && b, "an invalid side was accepted");
        Require(texts.area == std::to_string(std::int64_t{*a} * *b), "wrong area");
        Require(texts.perimeter == std::to_string((std::int64_t{*a} + *b) * 2), "wrong perimeter");
        Require(texts.diagonal == General15(Diagonal(*a, *b), decimalSymbol), "wrong diagonal");
        const RectangleTexts plain =
            ComputeRectangle(std::to_string(*a), std::to_string(*b), decimalSymbol);
        Require(texts.area == plain.area && texts.perimeter == plain.perimeter &&
                    texts.diagonal == plain.diagonal,
                "results differ from those of the sides in plain decimal");
    } catch (const EConvertError& error) {
        Require(!a || !b, "a valid pair was rejected");
        Require(error.Message() == NotAnInteger(a ? sideB : sideA), "wrong message");
    }
    return 0;
}
