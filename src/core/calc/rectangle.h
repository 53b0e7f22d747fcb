// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct RectangleTexts {
    std::string area;
    std::string perimeter;
    std::string diagonal;
};

// Reads both side texts with StrToInt (side a first; it alone is named when both fail) and
// returns the three results: the area and the perimeter as plain decimal integers, the diagonal
// with 15 significant digits and the given decimal symbol. Exact for every pair of 32-bit sides.
RectangleTexts ComputeRectangle(std::string_view sideA, std::string_view sideB,
                                std::string_view decimalSymbol);

// The binary64 value nearest to the exact square root of sideA² + sideB².
double Diagonal(std::int32_t sideA, std::int32_t sideB);
