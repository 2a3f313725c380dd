// Tests of BmConvertValue and the character tests: syntax, bounds, messages, unchanged results.
#include "foundation/BmConvert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One text and its outcome: either a value, or the exact message of the failure.
struct IntegerCase {
    const char* text;
    bool blanksAllowed;
    long long expected;  // when message is null
    const char* message; // null: converts
};

// Runs a table for one integer type. The same loop serves successes and failures: a null message
// means the text must convert, and any other message must be thrown word for word.
template <typename T>
void CheckIntegers(const IntegerCase* cases, size_t count, char typeCode)
{
    for (size_t i = 0; i < count; ++i) {
        const IntegerCase& c = cases[i];
        SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.blanksAllowed ? " blanks allowed" : ""));
        // 99 is not an expected value in any of the tables, so it shows whether the conversion
        // wrote to the result.
        T result = static_cast<T>(99);
        try {
            BmConvertValue(&result, c.text, c.blanksAllowed);
            // Reached only when nothing was thrown, so a case that has a message fails here and
            // reports the value it was converted to.
            EXPECT_EQ(c.message, nullptr) << "converted to " << static_cast<long long>(result);
            EXPECT_EQ(static_cast<long long>(result), c.expected);
        } catch (const BmException& e) {
            ASSERT_NE(c.message, nullptr) << e.GetErrorMessage();
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), "BmConvertValue()");
            EXPECT_STREQ(e.GetCallpath(), "BmConvertValue of BmConvertValue");
            // The error is caught by its base class, and the cast checks that it is the malformed
            // data kind, which also carries the type code and the offending text.
            const auto* m = dynamic_cast<const BmMalformedDataException*>(&e);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetTypeCode(), typeCode);
            EXPECT_EQ(m->GetOffendingText(), c.text);
            EXPECT_EQ(result, static_cast<T>(99)) << "a failed conversion leaves the result unchanged";
        }
    }
}

} // namespace

TEST(BmConvertValue, Short)
{
    // The limits and their neighbours: 32767 fits and 32768 does not. A number out of range and a
    // text that is no number get different messages. Leading zeros are still decimal, so "00012"
    // is 12, and an empty text converts to 0.
    const IntegerCase cases[] = {
        {"32767", false, 32767, nullptr},
        {"-32768", false, -32768, nullptr},
        {"32768", false, 0, "\"32768\" does not fit in a short"},
        {"-32769", false, 0, "\"-32769\" does not fit in a short"},
        {"00012", false, 12, nullptr},
        {"1.5", false, 0, "\"1.5\" is not a valid short"},
        {"", false, 0, nullptr},
    };
    CheckIntegers<short>(cases, std::size(cases), 'S');
}

TEST(BmConvertValue, UnsignedShort)
{
    // A minus sign is a syntax error for an unsigned type, whatever follows it. "-0" is therefore
    // refused although its value would fit, and "-1" is reported as not valid rather than as too
    // small.
    const IntegerCase cases[] = {
        {"+12", false, 12, nullptr},
        {"65535", false, 65535, nullptr},
        {"65536", false, 0, "\"65536\" does not fit in an unsigned short"},
        {"-0", false, 0, "\"-0\" is not a valid unsigned short"},
        {"-1", true, 0, "\"-1\" is not a valid unsigned short"},
    };
    CheckIntegers<unsigned short>(cases, std::size(cases), 'U');
}

TEST(BmConvertValue, Long)
{
    // The blanks flag covers leading whitespace only, including tabs and line ends; "12 " fails
    // with and without it. A sign with no digits converts to 0 like the empty text. Exponents and
    // hexadecimal are not integer syntax, so "1e3" and "0x10" fail.
    const IntegerCase cases[] = {
        {" 12", true, 12, nullptr},
        {"\t\r\n-12", true, -12, nullptr},
        {" 12", false, 0, "\" 12\" is not a valid long"},
        {"12 ", true, 0, "\"12 \" is not a valid long"},
        {"12 ", false, 0, "\"12 \" is not a valid long"},
        {"", false, 0, nullptr},
        {"+", false, 0, nullptr},
        {"-", false, 0, nullptr},
        {"2147483647", false, 2147483647LL, nullptr},
        {"-2147483648", false, -2147483648LL, nullptr},
        {"2147483648", false, 0, "\"2147483648\" does not fit in a long"},
        {"99999999999", false, 0, "\"99999999999\" does not fit in a long"},
        {"1e3", false, 0, "\"1e3\" is not a valid long"},
        {"0x10", false, 0, "\"0x10\" is not a valid long"},
        {"+-1", false, 0, "\"+-1\" is not a valid long"},
    };
    // This "long" is a 32-bit integer on each platform, which is why 2147483648 must be refused
    // even where the compiler's own long is wider.
    CheckIntegers<int32_t>(cases, std::size(cases), 'I');
}

TEST(BmConvertValue, UnsignedLong)
{
    // 4294967295 is the largest 32-bit value. The expected value is held as a long long, so it is
    // not cut off in the comparison.
    const IntegerCase cases[] = {
        {"4294967295", false, 4294967295LL, nullptr},
        {"4294967296", false, 0, "\"4294967296\" does not fit in an unsigned long"},
        {"-5", false, 0, "\"-5\" is not a valid unsigned long"},
        {"+0", false, 0, nullptr},
    };
    CheckIntegers<uint32_t>(cases, std::size(cases), 'W');
}

TEST(BmConvertValue, Double)
{
    struct Case { const char* text; bool blanksAllowed; double expected; const char* message; };
    // The finite values are exact in binary, so they are compared without a tolerance. A decimal
    // comma is a syntax error, while "1e999" is valid syntax whose value is too large, and it gets
    // the range message instead of becoming infinity.
    const Case cases[] = {
        {"1e3", false, 1000.0, nullptr},
        {"2.5", false, 2.5, nullptr},
        {"-0.125", false, -0.125, nullptr},
        {"", false, 0.0, nullptr},
        {" 1.5", true, 1.5, nullptr},
        {" 1.5", false, 0.0, "\" 1.5\" is not a valid double"},
        {"\t1.5", false, 0.0, "\"\t1.5\" is not a valid double"},
        {"1.5 ", true, 0.0, "\"1.5 \" is not a valid double"},
        {"1,5", false, 0.0, "\"1,5\" is not a valid double"},
        {"abc", false, 0.0, "\"abc\" is not a valid double"},
        {"1e999", false, 0.0, "\"1e999\" does not fit in a double"},
        {"-1e999", false, 0.0, "\"-1e999\" does not fit in a double"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        double result = 99.0;
        try {
            BmConvertValue(&result, c.text, c.blanksAllowed);
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(result, c.expected);
        } catch (const BmException& e) {
            ASSERT_NE(c.message, nullptr) << e.GetErrorMessage();
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), "BmConvertValue()");
            // Unlike the integer conversions, this one adds no entry to the call path.
            EXPECT_STREQ(e.GetCallpath(), "");
            const auto* m = dynamic_cast<const BmMalformedDataException*>(&e);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetTypeCode(), 'N');
            EXPECT_EQ(result, 99.0);
        }
    }
}

TEST(BmConvertValue, Bool)
{
    struct Case { const char* text; bool blanksAllowed; bool expected; };
    // Case does not matter, and the accepted words must match to the end: "truey" and "yes " are
    // false. A text that is not recognised gives false, not an error, and so does "2".
    const Case cases[] = {
        {"yes", false, true}, {"t", false, true}, {" 1", true, true}, {"TRUE", false, true}, {"y", false, true},
        {"True", false, true}, {"\r\n\tYES", true, true}, {"no", false, false}, {"2", false, false},
        {"", false, false}, {"yes ", false, false}, {"truey", false, false}, {"0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // Starts as the opposite of the expected value, so a conversion that left the result alone
        // would fail.
        bool result = !c.expected;
        BmConvertValue(&result, c.text, c.blanksAllowed);
        EXPECT_EQ(result, c.expected);
    }
    // Leading whitespace without permission is the one error shown here, and it is thrown even
    // though the word after it would be accepted.
    for (const char* text : {" 1", "\tyes"}) {
        SCOPED_TRACE(text);
        bool result = false;
        try {
            BmConvertValue(&result, text, false);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), std::string("No preceding whitespace permitted in \"") + text + "\"");
            EXPECT_STREQ(e.GetSource(), "BmConvertValue");
            const auto* m = dynamic_cast<const BmMalformedDataException*>(&e);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetTypeCode(), 'L');
        }
    }
}

TEST(BmConvertValue, IntegerSyntax)
{
    struct Case { const char* text; bool skipBlanks; bool isInteger; bool isUnsigned; };
    // An empty text and a lone "+" pass both tests, matching their conversion to 0. A minus sign
    // makes a text an integer but not an unsigned one, even with no digits after it. Skipping
    // blanks applies to the front, so "12 " fails.
    const Case cases[] = {
        {"", false, true, true},       {"+", false, true, true},      {"-", false, true, false},
        {"123", false, true, true},    {"-123", false, true, false},  {"+123", false, true, true},
        {" 12", false, false, false},  {" \t\r\n12", true, true, true}, {"12 ", true, false, false},
        {"1a", false, false, false},   {"--1", false, false, false},  {"1-", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(BmIsInteger(c.text, c.skipBlanks), c.isInteger);
        EXPECT_EQ(BmIsUnsignedInteger(c.text, c.skipBlanks), c.isUnsigned);
    }
}

TEST(BmConvertValue, CharacterClasses)
{
    struct Case { char c; bool digit; bool lower; bool upper; };
    // '/' and ':' lie just outside the digits in ASCII, and '@' and '[' just outside the capitals,
    // so a bound that is off by one shows up. '\xE9' is above ASCII and negative where char is
    // signed; it must fall in no class.
    const Case cases[] = {
        {'\0', false, false, false}, {'0', true, false, false}, {'9', true, false, false}, {'/', false, false, false},
        {':', false, false, false},  {'a', false, true, false}, {'z', false, true, false}, {'A', false, false, true},
        {'Z', false, false, true},   {'@', false, false, false}, {'[', false, false, false}, {'\xE9', false, false, false},
    };
    for (const Case& c : cases) {
        // Going through unsigned char makes the trace show 233 for '\xE9' and not a negative
        // number.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(BmIsDigit(c.c), c.digit);
        EXPECT_EQ(BmIsLowercaseLetter(c.c), c.lower);
        EXPECT_EQ(BmIsUppercaseLetter(c.c), c.upper);
        // The combined tests are derived from the single ones, so a letter has to be in exactly
        // the two letter ranges and an alphanumeric character in one of the three.
        EXPECT_EQ(BmIsLetter(c.c), c.lower || c.upper);
        EXPECT_EQ(BmIsAlphanumeric(c.c), c.lower || c.upper || c.digit);
    }
}
