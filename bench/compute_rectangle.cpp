// SPDX-License-Identifier: MIT
// ComputeRectangle beside a baseline that does the same job the obvious way, with std::stoll and
// snprintf, so that each pair of results compares the two in the same run.

#include "exception.h"
#include "rectangle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void BaselineFail(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' ist kein gültiger Integerwert");
}

std::int32_t BaselineStrToInt(std::string_view text) {
    // For blank or empty text the search returns npos, which substr would answer with
    // std::out_of_range; clamped to the size, it leaves an empty number for the check below to
    // reject.
    std::string number(text.substr(std::min(text.find_first_not_of(' '), text.size())));
    std::string sign;
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
        sign = number.substr(0, 1);
        number.erase(0, 1);
    }
    int base = 10;
    // At most one prefix is taken, so "$x1" becomes "x1" and then fails the digit check.
    for (const std::string_view prefix : {"$", "x", "X", "0x", "0X"}) {
        if (number.starts_with(prefix)) {
            number.erase(0, prefix.size());
            base = 16;
            break;
        }
    }
    // stoll itself would skip white space, take a second sign or a "0x", and stop at a tail.
    const char* const digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (number.empty() || number.find_first_not_of(digits) != std::string::npos) {
        BaselineFail(text);
    }
    long long value = 0;
    try {
        // The sign goes back on before parsing, so that the range check sees the signed value.
        // Digits too many even for long long throw here and end in the same error as other bad
        // text.
        value = std::stoll(sign + number, nullptr, base);
    } catch (const std::out_of_range&) {
        BaselineFail(text);
    }
    const long long limit = base == 16 ? 0xFFFFFFFFLL : INT32_MAX;
    // Decimal text must lie in -2147483648 to 2147483647, while hexadecimal text may use all 32
    // bits under either sign.
    if (value < -limit - (base == 16 ? 0 : 1) || value > limit) {
        BaselineFail(text);
    }
    // Hexadecimal values beyond INT32_MAX wrap: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

RectangleTexts BaselineComputeRectangle(std::string_view sideA, std::string_view sideB,
                                        std::string_view decimalSymbol) {
    // Side A is read first, so the error names it when both sides are invalid. Held as long long,
    // the sides can be multiplied and added without overflow.
    const long long a = BaselineStrToInt(sideA);
    const long long b = BaselineStrToInt(sideB);
    char diagonal[32];
    // Each square is at most 2^62, but two of them reach 2^63, one more than long long holds;
    // hence the unsigned sum.
    std::snprintf(diagonal, sizeof diagonal, "%.15g",
                  std::sqrt(static_cast<double>(static_cast<unsigned long long>(a * a) +
                                                static_cast<unsigned long long>(b * b))));
    std::string diagonalText(diagonal);
    // A whole diagonal has no point to replace: sides 3 and 4 give "5".
    if (const std::size_t point = diagonalText.find('.'); point != std::string::npos) {
        diagonalText.replace(point, 1, decimalSymbol);
    }
    return RectangleTexts{std::to_string(a * b), std::to_string((a + b) * 2), diagonalText};
}

using Compute = RectangleTexts (*)(std::string_view, std::string_view, std::string_view);

// The texts, or the error's message: what the window would show.
std::string Outcome(Compute compute, std::string_view sideA, std::string_view sideB) {
    try {
        const RectangleTexts texts = compute(sideA, sideB, ",");
        return texts.area + " " + texts.perimeter + " " + texts.diagonal;
    } catch (const EConvertError& error) {
        return error.Message();
    }
}

void Run(benchmark::State& state, Compute compute, std::string_view sideA, std::string_view sideB) {
    // Checked before the timed loop, error messages included, so that only equal work is timed.
    if (Outcome(compute, sideA, sideB) != Outcome(ComputeRectangle, sideA, sideB)) {
        state.SkipWithError("the baseline's results differ");
        return;
    }
    for (auto _ : state) {
        // Caught inside the loop, so each iteration with invalid input pays for its own throw and
        // catch.
        try {
            benchmark::DoNotOptimize(compute(sideA, sideB, ","));
        } catch (const EConvertError& error) {
            benchmark::DoNotOptimize(error.Message().data());
        }
    }
}

void BM_ComputeRectangle(benchmark::State& state, std::string_view sideA, std::string_view sideB) {
    Run(state, ComputeRectangle, sideA, sideB);
}

void BM_Baseline(benchmark::State& state, std::string_view sideA, std::string_view sideB) {
    Run(state, BaselineComputeRectangle, sideA, sideB);
}

} // namespace

BENCHMARK_CAPTURE(BM_ComputeRectangle, typical, "1234", "5678");
BENCHMARK_CAPTURE(BM_Baseline, typical, "1234", "5678");
// The area is -4611686016279904256 and the perimeter -2.
BENCHMARK_CAPTURE(BM_ComputeRectangle, extremes, "-2147483648", "$7FFFFFFF");
BENCHMARK_CAPTURE(BM_Baseline, extremes, "-2147483648", "$7FFFFFFF");
// The "x" is no prefix here, since it follows a digit, so side A fails and "4" is not read by the
// baseline.
BENCHMARK_CAPTURE(BM_ComputeRectangle, invalid, "3x", "4");
BENCHMARK_CAPTURE(BM_Baseline, invalid, "3x", "4");

BENCHMARK_MAIN();
