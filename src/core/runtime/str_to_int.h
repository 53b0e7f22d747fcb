// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

// Reads a side text as a 32-bit integer: leading blanks (code 32 only), one optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X" read as a 32-bit
// pattern, up to the end of the text. Throws EConvertError naming the whole text otherwise.
std::int32_t StrToInt(std::string_view text);
