// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// General number format with 15 significant digits, as printf's %.15g: the value rounded to 15
// significant digits (half to even), trailing zeros and a bare decimal symbol dropped, the given
// decimal symbol in place of the point. There is no exponent when the rounded magnitude is 0 or
// from 0.0001 to below 1e15.
std::string FloatToStr(double value, std::string_view decimalSymbol);
