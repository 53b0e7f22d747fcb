// SPDX-License-Identifier: MIT
#include "exception.h"
#include "str_to_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Checks StrToInt from both sides: tables of texts it must read and of texts it must refuse, then
// the type and bytes of the error it throws. Each table row is traced, so a failure shows the text
// that caused it.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Hexadecimal digits stand for a 32-bit pattern, and a minus negates the result: $FFFFFFFF is -1,
// so -$FFFFFFFF is 1, while -$80000000 wraps back to kMin. Leading zeros do not count towards the
// size in either base.
TEST(StrToInt, ReadsValidTexts) {
    const struct {
        std::string_view text;
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {" 7", 7},
        {"   -12", -12},
        {"+5", 5},
        {"-0", 0},
        {"007", 7},
        {"0000000000002147483647", kMax},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"-0002147483648", kMin},
        {"$A", 10},
        {"$ff", 255},
        {"0x10", 16},
        {"0X10", 16},
        {"x10", 16},
        {"X10", 16},
        {"x1", 1},
        {"+0x1f", 31},
        {"-$10", -16},
        {"$0", 0},
        {"$7FFFFFFF", kMax},
        {"$80000000", kMin},
        {"$FFFFFFFF", -1},
        {"$000000000FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", kMin},
        {"  -x7FFFFFFF", -kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(c.text), c.value);
    }
}

// Leading spaces are allowed, trailing ones are not. $100000000 needs 33 bits, and 2147483648 is
// one above kMax. The sv suffix keeps embedded null characters: "7\0008"sv is three characters
// long, 7, null and 8.
TEST(StrToInt, RejectsInvalidTextsNamingThemWhole) {
    const std::string_view cases[] = {
        "",         " ",    "   ",        "+",           "-",           "7 ",          " 7 ",
        "+-5",      "--5",  "- 5",        "+ 5",         "\t7",         "7\t",         "\n7",
        "\u00A07", // no-break space
        "\uFF15",  // fullwidth digit five
        "\u0661",  // Arabic-Indic digit one
        "7\0008"sv, "\0"sv, "1,5",        "1.5",         "1.000",       "1 000",       "1e3",
        "12a",      "3x",   "2147483648", "-2147483649", "4294967296",  "99999999999", "$",
        "x",        "0x",   "-$",         "$100000000",  "0x1FFFFFFFF", "$ 5",         "$+5",
        "$-5",      "0x-5", "$0x5",       "00x5",        "0b101",       "$G",
    };
    for (const std::string_view text : cases) {
        SCOPED_TRACE(text);
        try {
            StrToInt(text);
            // Reached only when nothing was thrown; ADD_FAILURE records that and lets the
            // remaining rows run.
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), "'" + std::string(text) + "' ist kein gültiger Integerwert");
        }
    }
}

TEST(StrToInt, ErrorIsAnExceptionWithItsMessageInUtf8) {
    try {
        StrToInt("3x");
        FAIL() << "accepted";
    } catch (const Exception& error) {
        // Caught through the base class, so the cast shows that the thrown object is still an
        // EConvertError.
        EXPECT_NE(dynamic_cast<const EConvertError*>(&error), nullptr);
        // The escapes spell out the two UTF-8 bytes of "ü", which keeps this check independent of
        // the source file's encoding.
        EXPECT_EQ(error.Message(), "'3x' ist kein g\xC3\xBCltiger Integerwert");
        EXPECT_EQ(std::string_view(error.what()), error.Message());
    }
}

} // namespace
