// SPDX-License-Identifier: MIT
#include "str_to_int.h"

#include "exception.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message.append("'").append(text).append("' ist kein gültiger Integerwert");
    throw EConvertError(std::move(message));
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    std::string_view rest = text;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    int base = 10;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        rest.remove_prefix(1);
        base = 16;
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        rest.remove_prefix(2);
        base = 16;
    }
    // Unsigned 32-bit from_chars takes no sign, prefix or blank. Its overflow check is the reading
    // rule's per-digit check in hexadecimal (at most eight significant digits); in decimal the
    // range check below is the stricter one.
    std::uint32_t magnitude = 0;
    const char* const end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(rest.data(), end, magnitude, base);
    if (error != std::errc{} || stop != end) {
        ThrowNotAnInteger(text);
    }
    const std::uint32_t decimalLimit =
        static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    if (base == 10 && magnitude > decimalLimit) {
        ThrowNotAnInteger(text);
    }
    // Hexadecimal digits give a 32-bit pattern: the negation and the conversion to signed wrap.
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}
