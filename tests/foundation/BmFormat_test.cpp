// Tests of the value-label formats: value texts and their ranges, lookups, line texts, whole texts and INI sections.
#include "foundation/BmFormat.h"
#include "foundation/BmIniFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Builds a format of the given type with one line per value and label pair, in the order given, so
// a position in the list is the line index that the look-ups should answer.
BmFormat MakeFormat(char type, const std::vector<std::pair<const char*, const char*>>& lines,
                    bool caseSensitive = true)
{
    BmFormat format;
    if (!caseSensitive) {
        // Case sensitivity has no setter: it comes from a section's option key.
        BmIniSection options("[Format]");
        // The key is named in the Read call, so this entry is taken as an option and adds no line
        // to the format.
        options.AddLine("CaseSensitive=no");
        format.Read(options, type, "CaseSensitive");
    }
    // The type has to be set before the lines, because AddLine parses the value text by it:
    // "70000" raises under 'S' but would fit under 'I'.
    format.SetDataType(type);
    for (const auto& [value, label] : lines) format.AddLine(value, label, -1);
    return format;
}

TEST(BmFormat, ValueTextsGiveTheirRanges)
{
    struct Probe {
        const char* value;
        bool inside;
    };
    struct Case {
        char type;
        const char* valueText;
        std::vector<Probe> probes;
    };
    // A comma separates items, a hyphen joins two bounds, and "<" next to the hyphen leaves out
    // the bound on that side: "10<-20" holds 11 and 20 but not 10. A minus at the start of a
    // number is its sign, so "-5 - -1" runs from -5 to -1, and "1e-5" is a single number. An empty
    // value stands for -1e30 under 'N' and -2147483648 under 'I', but for the empty text under
    // 'A'. Quotes make "1,3" one literal text.
    const Case cases[] = {
        {'I', "1", {{"1", true}, {" 1", true}, {"01", true}, {"2", false}, {"-1", false}}},
        {'I', "1,3", {{"1", true}, {"3", true}, {"2", false}}},
        {'I', "1, 3", {{"3", true}}},
        {'I', "10 - 20", {{"9", false}, {"10", true}, {"15", true}, {"20", true}, {"21", false}}},
        {'I', "10-20", {{"9", false}, {"10", true}, {"20", true}, {"21", false}, {"1", false}}},
        {'I', "10-<20", {{"10", true}, {"19", true}, {"20", false}}},
        {'I', "10<-20", {{"10", false}, {"11", true}, {"20", true}, {"21", false}}},
        {'I', "10<-<20", {{"10", false}, {"15", true}, {"20", false}}},
        {'I', "-1", {{"-1", true}, {"1", false}, {"0", false}}},
        {'I', "-5 - -1", {{"-6", false}, {"-5", true}, {"-3", true}, {"-1", true}, {"0", false}}},
        {'I', "-9,-1", {{"-9", true}, {"-1", true}, {"-5", false}}},
        {'S', "-32768-0", {{"-32768", true}, {"0", true}, {"1", false}}},
        {'W', "4000000000", {{"4000000000", true}, {"0", false}}},
        {'N', "0.5-1.5", {{"0.5", true}, {"1.5", true}, {"1.50001", false}}},
        {'N', "1e-5", {{"0.00001", true}, {"1", false}}},
        {'N', "", {{"-1e30", true}, {"0", false}}},
        {'I', "", {{"-2147483648", true}, {"0", false}}},
        {'A', "\"1,3\"", {{"1,3", true}, {"1", false}, {"3", false}}},
        {'A', "x", {{"x", true}, {"X", false}, {" x", false}}},
        {'A', "b-d", {{"b", true}, {"c", true}, {"d", true}, {"e", false}, {"C", false}}},
        {'A', "", {{"", true}, {" ", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " [" + c.valueText + "]");
        const BmFormat format = MakeFormat(c.type, {{c.valueText, "label"}});
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.value);
            // The format has a single line, so a hit is index 0 and a miss is -1. The two flags
            // say that the value is passed as text and that blanks around it are allowed.
            EXPECT_EQ(format.GetIndexFromValue(p.value, true, true), p.inside ? 0 : -1);
        }
    }
}

TEST(BmFormat, RangesHaveTheirKindsAndOrderedBounds)
{
    struct Case {
        const char* item;
        BmFormatRange expected;
    };
    // The kind records which bounds belong to the range. A single value is stored as a range with
    // equal bounds, so "-1" becomes -1 to -1.
    const Case cases[] = {
        {"7", BmFormatRange(7, 7, BmFormatRange::Single)},
        {"10-20", BmFormatRange(10, 20, BmFormatRange::Closed)},
        {"10 - 20", BmFormatRange(10, 20, BmFormatRange::Closed)},
        {"10-<20", BmFormatRange(10, 20, BmFormatRange::ClosedOpen)},
        {"10<-20", BmFormatRange(10, 20, BmFormatRange::OpenClosed)},
        {"10 <-< 20", BmFormatRange(10, 20, BmFormatRange::Open)},
        {"-1", BmFormatRange(-1, -1, BmFormatRange::Single)},
        {"-5--1", BmFormatRange(-5, -1, BmFormatRange::Closed)},
        {"3-", BmFormatRange(3, 0, BmFormatRange::Closed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(BmFormatLine::CreateRange(c.item, 'I') == c.expected);
    }
    BmFormatLine line("1,3,", "odd", 'I');
    ASSERT_EQ(line.GetNumRanges(), 2); // a comma at the very end adds nothing
    EXPECT_EQ(line.GetRange(2), nullptr);
    EXPECT_EQ(line.GetRange(-1), nullptr);
    EXPECT_TRUE(line.GetIsInFormatLine("3", 'I', true, true, true));
    BmFormatLine middle("1,,3", "gap", 'I');
    // Unlike the comma at the very end, an empty item between two commas counts as a range: 1, the
    // blank and 3.
    EXPECT_EQ(middle.GetNumRanges(), 3);
    // A line is a unique value when it has one range and that range is a single value; "5-6" fails
    // on the kind, "5,6" on the number of ranges.
    EXPECT_TRUE(BmFormatLine("5", "x", 'I').GetIsUniqueValue());
    EXPECT_FALSE(BmFormatLine("5-6", "x", 'I').GetIsUniqueValue());
    EXPECT_FALSE(BmFormatLine("5,6", "x", 'I').GetIsUniqueValue());
}

TEST(BmFormat, NumericValuesAndTypedRangeTests)
{
    // A number is passed as an untyped pointer and read by the type code, so the variable behind
    // it must have the matching type: short for 'S', unsigned short for 'U', int32_t for 'I',
    // uint32_t for 'W', double for 'N'.
    const short s = -3;
    const unsigned short u = 65535;
    const int32_t i = -100000;
    const uint32_t w = 4000000000u;
    const double n = 2.5;
    EXPECT_TRUE(BmFormatLine("-5-0", "x", 'S').GetIsInFormatLine(&s, 'S', false, true, true));
    EXPECT_TRUE(BmFormatLine("65535", "x", 'U').GetIsInFormatLine(&u, 'U', false, true, true));
    EXPECT_TRUE(BmFormatLine("-100000", "x", 'I').GetIsInFormatLine(&i, 'I', false, true, true));
    EXPECT_TRUE(BmFormatLine("1-4000000000", "x", 'W').GetIsInFormatLine(&w, 'W', false, true, true));
    EXPECT_TRUE(BmFormatLine("2-<3", "x", 'N').GetIsInFormatLine(&n, 'N', false, true, true));
    // At this level a null value is simply in no line, whereas GetIndexFromValue of the format
    // raises "Null buffer".
    EXPECT_FALSE(BmFormatLine("2<-3", "x", 'N').GetIsInFormatLine(static_cast<const void*>(nullptr), 'N', false, true, true));

    // Without blanks allowed, a text value with a leading space is in no numeric line.
    EXPECT_FALSE(BmFormatLine("1", "x", 'I').GetIsInFormatLine(" 1", 'I', true, false, true));

    // The literals are ints, so the casts are needed to choose the constructor for short bounds.
    const BmFormatRange range(static_cast<short>(1), static_cast<short>(9), BmFormatRange::Closed);
    short low = 0;
    range.GetLow(&low, 'S');
    EXPECT_EQ(low, 1);
    const BmFormatRange text("abc", "abd", BmFormatRange::Closed);
    // One character more than the longest text bound leaves room for the terminator.
    char buffer[BmFormatRange::MaxTextLength + 1];
    text.GetLow(buffer, 'A');
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(text.GetIsInRange("ABC", false));
    EXPECT_FALSE(text.GetIsInRange("ABC", true));
    // A text range holds no number and a numeric range holds no text, so asking with the wrong
    // kind answers false instead of converting.
    EXPECT_FALSE(text.GetIsInRange(5.0));
    EXPECT_FALSE(range.GetIsInRange("5", true));
}

TEST(BmFormat, ErrorsCarryTheirMessagesSourcesAndCallPaths)
{
    struct Case {
        const char* name;
        void (*call)();
        const char* message;
        const char* source;
        // May be null, in which case the path is not checked.
        const char* callpath; // prefix
    };
    // An index error names the limits that were valid at the time: one line gives [0, 0] and an
    // empty format [0, -1]. AddLine accepts more, since -1 appends and the number of lines is the
    // position after the last, hence [-1, 1]. The text bound has 26 letters and 7 digits, 33
    // characters, which is too long. A line text must have at least two fields, and with three
    // fields allowed a fourth is an error.
    const Case cases[] = {
        {"value that is not a long", [] { MakeFormat('I', {{"1", "Male"}}).GetIndexFromValue("x", true, true); },
         "\"x\" is not a valid long", "BmConvertValue()", "BmConvertValue of BmConvertValue\r\nGetIsInFormatLine() of BmFormatLine\r\nGetIndexFromValue() of BmFormat"},
        {"short out of range", [] { MakeFormat('S', {{"70000", "big"}}); }, "\"70000\" does not fit in a short",
         "BmConvertValue()", nullptr},
        {"null value", [] { MakeFormat('I', {{"1", "a"}}).GetIndexFromValue(nullptr, true, true); }, "Null buffer",
         "BmFormat", "GetIndexFromValue() of BmFormat"},
        {"text bound of 33", [] { MakeFormat('A', {{"abcdefghijklmnopqrstuvwxyz0123456", "long"}}); },
         "Invalid format range", "BmFormatRange", "Constructor(char *sLow) of BmFormatRange\r\nCreateRange(char *sLow) of BmFormatLine"},
        {"invalid type", [] { MakeFormat('X', {{"1", "a"}}); }, "Invalid character type", "BmFormatLine", nullptr},
        {"invalid type in GetLow", [] { char b[8]; BmFormatRange(1, 2, BmFormatRange::Closed).GetLow(b, 'Q'); },
         "Invalid character type", "BmFormatRange", "GetLow() of BmFormatRange"},
        {"line without equals", [] { BmFormat f; f.AddLine("no equals", -1, false); },
         "Invalid line - AddLine(char *sLine)", "BmFormat", "AddLine(char *sLine) of BmFormat"},
        {"one field of three", [] { BmFormat f; f.AddLine("novalue", -1, true); },
         "Invalid line - AddLine(char *sLine, long lIndex)", "BmFormat", nullptr},
        {"four fields of three", [] { BmFormat f; f.AddLine("a=b=c=d", -1, true); },
         "Invalid line - AddLine(char *sLine, long lIndex)", "BmFormat", nullptr},
        {"GetLine beyond", [] { MakeFormat('I', {{"1", "a"}}).GetLine(1); },
         "Index (value=1) is out of range, [0, 0]", "BmFormat", "GetLine() of BmFormat"},
        {"GetValue negative", [] { MakeFormat('I', {{"1", "a"}}).GetValue(-1); },
         "Index (value=-1) is out of range, [0, 0]", "BmFormat", "GetValue() of BmFormat"},
        {"GetLabel of empty", [] { BmFormat().GetLabel(0); }, "Index (value=0) is out of range, [0, -1]", "BmFormat",
         "GetLabel() of BmFormat"},
        {"GetDisplayLabel beyond", [] { MakeFormat('I', {{"1", "a"}}).GetDisplayLabel(2); },
         "Index (value=2) is out of range, [0, 0]", "BmFormat", "GetDisplayLabel() of BmFormat"},
        {"RemoveLine beyond", [] { MakeFormat('I', {{"1", "a"}}).RemoveLine(5); },
         "Index (value=5) is out of range, [0, 0]", "BmFormat", "RemoveLine() of BmFormat"},
        {"AddLine beyond", [] { MakeFormat('I', {{"1", "a"}}).AddLine("2", "b", 3); },
         "Index (value=3) is out of range, [-1, 1]", "BmFormat", nullptr},
        {"unknown label", [] { MakeFormat('I', {{"1", "Male"}}).GetValue("Female"); },
         "No line of the format has the label \"Female\"", "BmFormat", "GetValue() of BmFormat"},
        {"DeleteRange beyond", [] { BmFormatLine("1", "a", 'I').DeleteRange(1); },
         "Index (value=1) is out of range, [0, 0]", "BmFormatLine", "DeleteRange() of BmFormatLine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), c.source);
            if (c.callpath != nullptr) {
                // rfind with position 0 can match at the start alone, which makes this a prefix
                // test; callers further out may have added more lines.
                EXPECT_EQ(std::string(e.GetCallpath()).rfind(c.callpath, 0), 0u) << e.GetCallpath();
            }
        }
    }
}

TEST(BmFormat, LineTextsSplitIntoValueLabelAndDisplayLabel)
{
    struct Case {
        const char* line;
        bool threeFields;
        const char* value;
        const char* label;
        const char* display;
    };
    // Without the third field the text is split at the first "=" and the rest, "Male = M", is the
    // label. With it the second "=" splits off the display label, which stays empty if there is
    // none. Blanks around each field are trimmed.
    const Case cases[] = {
        {"1 = Male = M", true, "1", "Male", "M"},
        {"1 = Male = M", false, "1", "Male = M", ""},
        {"  2=Female  ", true, "2", "Female", ""},
        {"3=", false, "3", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        BmFormat format;
        format.AddLine(c.line, -1, c.threeFields);
        ASSERT_EQ(format.GetNumLines(), 1);
        EXPECT_STREQ(format.GetValue(0).GetCString(), c.value);
        EXPECT_STREQ(format.GetLabel(0).GetCString(), c.label);
        EXPECT_STREQ(format.GetDisplayLabel(0).GetCString(), c.display);
    }
}

TEST(BmFormat, AddLineInsertsAndAFailedLineChangesNothing)
{
    BmFormat format = MakeFormat('I', {{"1", "one"}, {"3", "three"}});
    // The new line goes in front of the line now at that index, so "2" lands between "1" and "3".
    format.AddLine("2", "two", 1);
    format.AddLine("0", "zero", 0);
    // Four lines are present by now, so index 4 is the position after the last and has the same
    // effect as -1.
    format.AddLine("4", "four", 4);
    BmString whole;
    format.GetWholeFormat(whole);
    EXPECT_STREQ(whole.GetCString(), "0=zero\n1=one\n2=two\n3=three\n4=four\n");
    // "x" is not a number under 'I'. The value has to be parsed before the line is stored, or the
    // count below would be 6.
    EXPECT_THROW(format.AddLine("x", "bad", -1), BmException);
    EXPECT_EQ(format.GetNumLines(), 5);
    format.RemoveLine(0);
    EXPECT_STREQ(format.GetLabel(0).GetCString(), "one");
    format.RemoveAllLines();
    EXPECT_EQ(format.GetNumLines(), 0);
}

// A last line without "\n" is kept and blank lines are skipped: "1=Male\n2=Female" now
// gives two lines, and "1=Male\n\n2=Female\n" reads two lines instead of raising.
TEST(BmFormat, WholeTextsKeepTheLastLineAndSkipBlankLines)
{
    struct Case {
        const char* text;
        bool threeFields;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"1=Male\n2=Female\n", false, {"Male", "Female"}},
        {"1=Male\n2=Female", false, {"Male", "Female"}},
        {"1=Male\n\n2=Female\n", false, {"Male", "Female"}},
        {"1=Male\n   \n2=Female\n", true, {"Male", "Female"}},
        {"1=Male\r\n2=Female\r\n", true, {"Male", "Female"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BmFormat format;
        // This line must be gone after SetWholeFormat, even for the empty text, which shows that
        // the call replaces the lines instead of adding to them.
        format.AddLine("9", "old", -1);
        format.SetWholeFormat(c.text, c.threeFields);
        // Stops the test on a wrong count, so that the loop below does not ask for a line that is
        // not there and raise.
        ASSERT_EQ(format.GetNumLines(), static_cast<int32_t>(c.labels.size()));
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(std::string(format.GetLabel(static_cast<int32_t>(i)).GetCString()), c.labels[i]);
        }
    }
    // A failing line keeps the lines before it.
    BmFormat format;
    // "1=a" is stored before "bad" fails for want of a "=", and "2=b" is not reached, so one line
    // remains. The call is therefore not all or nothing.
    EXPECT_THROW(format.SetWholeFormat("1=a\nbad\n2=b\n", false), BmException);
    EXPECT_EQ(format.GetNumLines(), 1);
}

TEST(BmFormat, WholeTextWrittenReadsBackEqual)
{
    BmFormat format;
    format.SetDataType('I');
    format.AddLine("1", "Male", "M", -1);
    format.AddLine("2", "Female", -1);
    format.AddLine("10-<20", "Teens", -1);
    BmString whole;
    format.GetWholeFormat(whole);
    // The third field is written for lines that have a display label, so "2=Female" gets no
    // trailing "=".
    EXPECT_STREQ(whole.GetCString(), "1=Male=M\n2=Female\n10-<20=Teens\n");
    char* block = nullptr;
    // This form allocates the text and hands it to the caller, who must free it with delete[].
    format.GetWholeFormat(&block);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, whole.GetCString());
    delete[] block;

    BmFormat back;
    back.SetDataType('I');
    // Three fields must be allowed here, or "Male=M" would come back as the label of the first
    // line.
    back.SetWholeFormat(whole.GetCString(), true);
    EXPECT_TRUE(back == format);
    EXPECT_STREQ(back.GetDisplayLabel(0).GetCString(), "M");
    // 19 is inside "10-<20", so the open upper bound has survived being written and read back.
    EXPECT_EQ(back.GetIndexFromValue("19", true, true), 2);
}

TEST(BmFormat, LabelLookupsFollowTheCaseRule)
{
    BmIniSection section("[Format=Sex]");
    section.AddLine("1=Male");
    section.AddLine("2=Female");
    // Counted as an option and not as a line, which is why the format ends up with two lines.
    section.AddLine("CaseSensitive=no");
    BmFormat insensitive;
    insensitive.Read(section, 'I', "CaseSensitive");
    EXPECT_FALSE(insensitive.GetIsCaseSensitive());
    EXPECT_EQ(insensitive.GetNumLines(), 2);
    EXPECT_EQ(insensitive.GetIndexFromLabel("male"), 0);
    EXPECT_STREQ(insensitive.GetValue("FEMALE").GetCString(), "2");

    BmIniSection plainSection("[Format=Sex]");
    plainSection.AddLine("1=Male");
    BmFormat sensitive;
    // With no option key named, the format is case-sensitive, so "male" does not find "Male".
    sensitive.Read(plainSection, 'I');
    EXPECT_TRUE(sensitive.GetIsCaseSensitive());
    EXPECT_EQ(sensitive.GetIndexFromLabel("male"), -1);
    EXPECT_EQ(sensitive.GetIndexFromLabel("Male"), 0);

    BmFormat display = MakeFormat('I', {{"1", "Male"}});
    // GetLine gives a reference on a format that is not const, so the change reaches the stored
    // line.
    display.GetLine(0).SetDisplayLabel("M");
    EXPECT_STREQ(display.GetDisplayLabelFromLabel("Male").GetCString(), "M");
    // A label that no line has is returned as it is, so a caller gets a text to show in either
    // case.
    EXPECT_STREQ(display.GetDisplayLabelFromLabel("Other").GetCString(), "Other");
}

TEST(BmFormat, ReadTakesNameTypeAndLinesFromSections)
{
    BmIniSection section("[Format=Age]");
    section.AddLine("0-<18=Young");
    section.AddLine("18-120=Adult");
    BmIniSection types("Types");
    // The entry is looked up under the section's name without brackets, and its type wins over the
    // one passed to Read: 'I' goes in and 'N' comes out.
    types.SetString("Format=Age", "Numeric");
    BmFormat format;
    format.Read(section, 'I', nullptr, nullptr, &types);
    EXPECT_STREQ(format.GetName(), "Format=Age");
    EXPECT_EQ(format.GetDataType(), 'N');
    // 17.5 lies below the open bound 18 and falls in the first line, while 18 itself belongs to
    // the second.
    EXPECT_EQ(format.GetIndexFromValue("17.5", true, true), 0);
    EXPECT_EQ(format.GetIndexFromValue("18", true, true), 1);

    BmFormat plain;
    plain.Read(section, 'I');
    EXPECT_EQ(plain.GetDataType(), 'I');
    EXPECT_TRUE(plain.GetSecondFlag());
}

TEST(BmFormat, CopiesAreDeepAndEqualityIgnoresTheFlags)
{
    BmFormat format = MakeFormat('I', {{"1", "a"}, {"2-5", "b"}});
    format.SetName("[Sex]");
    // SetName removes a closing bracket at the end and leaves an opening one alone.
    EXPECT_STREQ(format.GetName(), "[Sex");
    format.SetName("Sex]");
    EXPECT_STREQ(format.GetName(), "Sex");

    // Clone returns a new object that the caller owns, so it is put into a unique_ptr at once.
    std::unique_ptr<BmFormat> clone(format.Clone());
    EXPECT_TRUE(*clone == format);
    clone->GetLine(1).SetValue("2-6");
    EXPECT_FALSE(*clone == format);
    EXPECT_EQ(format.GetIndexFromValue("6", true, true), -1);
    EXPECT_EQ(clone->GetIndexFromValue("6", true, true), 1);

    BmFormat other;
    // Copy takes over name and type but not the lines, so the two formats are not equal
    // afterwards.
    other.Copy(format);
    EXPECT_STREQ(other.GetName(), "Sex");
    EXPECT_EQ(other.GetDataType(), 'I');
    EXPECT_EQ(other.GetNumLines(), 0);
    EXPECT_FALSE(other == format);

    BmFormat fromLine;
    fromLine.SetDataType('N');
    // The line comes from a format of type 'I' but must work under 'N': 2.5 is found within "2-5".
    fromLine.AddLine(format.GetLine(1), -1);
    EXPECT_EQ(fromLine.GetIndexFromValue("2.5", true, true), 0);
}

// The look-ups as plain scans over the lines, the first match winning.
int32_t ScanForValue(const BmFormat& format, const void* value, bool valueIsText = true)
{
    for (int32_t i = 0; i < format.GetNumLines(); ++i) {
        // Each line is asked with the format's own type and case rule and with blanks allowed, the
        // same settings the indexed look-ups are called with, so both must give the same answer.
        if (format.GetLine(i).GetIsInFormatLine(value, format.GetDataType(), valueIsText, true,
                                                format.GetIsCaseSensitive()))
            return i;
    }
    return -1;
}

bool SameText(const char* a, const char* b, bool caseSensitive)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        // Folding covers the letters A to Z and nothing else. Bytes above 0x7F are compared as
        // they stand, whatever the locale, which the case with accented letters relies on.
        if (!caseSensitive) {
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        }
        // The difference is tested before the end: for "ab" and "abc" the terminator differs from
        // 'c', so the loop stops without reading past the shorter text.
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Goes through the lines without the index, so it serves as an independent answer for
// GetIndexFromLabel.
int32_t ScanForLabel(const BmFormat& format, const char* label)
{
    for (int32_t i = 0; i < format.GetNumLines(); ++i) {
        if (SameText(format.GetLine(i).GetLabel().GetCString(), label, format.GetIsCaseSensitive())) return i;
    }
    return -1;
}

// Checks a value look-up twice (the first builds the index, the second uses it) against
// the hand-worked line and the plain scan.
void ExpectValueLine(const BmFormat& format, const char* value, int32_t expected)
{
    SCOPED_TRACE(std::string("value [") + value + "]");
    // The scan is checked against the expected line first, so a mistake in the table shows up
    // apart from a mistake in the index.
    EXPECT_EQ(ScanForValue(format, value), expected);
    EXPECT_EQ(format.GetIndexFromValue(value, true, true), expected);
    EXPECT_EQ(format.GetIndexFromValue(value, true, true), expected);
}

void ExpectLabelLine(const BmFormat& format, const char* label, int32_t expected)
{
    SCOPED_TRACE(std::string("label [") + label + "]");
    EXPECT_EQ(ScanForLabel(format, label), expected);
    EXPECT_EQ(format.GetIndexFromLabel(label), expected);
}

TEST(BmFormat, LookupsAnswerTheFirstMatchingLine)
{
    struct Probe {
        const char* text;
        int32_t line;
    };
    struct Case {
        const char* name;
        char type;
        bool caseSensitive;
        std::vector<std::pair<const char*, const char*>> lines;
        std::vector<Probe> values;
        std::vector<Probe> labels;
    };
    const Case cases[] = {
        {"points", 'I', true, {{"1", "a"}, {"2", "b"}, {"3", "c"}},
         {{"2", 1}, {" 3", 2}, {"03", 2}, {"4", -1}, {"-1", -1}}, {{"c", 2}, {"d", -1}, {"", -1}}},
        {"duplicates: the first wins", 'I', true, {{"5", "x"}, {"7", "y"}, {"5", "z"}, {"5,7", "x"}},
         {{"5", 0}, {"7", 1}, {"6", -1}}, {{"x", 0}, {"z", 2}}},
        {"a range before a point", 'I', true, {{"1-10", "r"}, {"5", "p"}, {"20", "q"}},
         {{"5", 0}, {"1", 0}, {"10", 0}, {"20", 2}, {"11", -1}, {"0", -1}}, {{"p", 1}}},
        {"a range after a point", 'I', true, {{"5", "p"}, {"1-10", "r"}},
         {{"5", 0}, {"6", 1}, {"11", -1}}, {}},
        {"open bounds before points", 'I', true, {{"10<-<20", "r"}, {"10", "p"}, {"20", "q"}, {"15", "s"}},
         {{"10", 1}, {"20", 2}, {"15", 0}, {"19", 0}}, {}},
        {"lists mixing points and ranges", 'I', true, {{"1,3-4,9", "x"}, {"4", "y"}, {"9", "z"}, {"2", "w"}},
         {{"4", 0}, {"9", 0}, {"1", 0}, {"2", 3}, {"5", -1}}, {}},
        {"blank values", 'I', true, {{"", "blank"}, {"0", "zero"}, {"-2147483648", "min"}},
         {{"-2147483648", 0}, {"0", 1}, {"", 1}, {"  0", 1}}, {{"blank", 0}}},
        {"short", 'S', true, {{"-32768", "lo"}, {"32767", "hi"}},
         {{"-32768", 0}, {"32767", 1}, {"0", -1}}, {}},
        {"unsigned long", 'W', true, {{"4000000000", "big"}, {"0-10", "small"}, {"", "blank"}},
         {{"4000000000", 0}, {"0", 1}, {"4000000001", -1}}, {}},
        {"doubles: -0.0 is 0.0", 'N', true, {{"-0", "negative zero"}, {"0", "zero"}, {"0.1", "tenth"}, {"1e-5", "tiny"}},
         {{"0", 0}, {"-0.0", 0}, {"0.0", 0}, {"0.10", 2}, {"0.00001", 3}, {"1e-6", -1}}, {}},
        {"doubles: a NaN value is equal to every single value", 'N', true,
         {{"1-<3", "r"}, {"7", "seven"}, {"nan", "not a number"}, {"9", "nine"}},
         {{"nan", 1}, {"9", 2}, {"7", 1}, {"2", 0}, {"3", 2}}, {}},
        {"doubles: a blank is -1e30", 'N', true, {{"5", "five"}, {"", "blank"}},
         {{"-1e30", 1}, {"5.0", 0}, {"", -1}}, {}},
        {"texts, case-insensitive", 'A', false, {{"abc", "Lower"}, {"ABC", "upper"}, {"b-d", "range"}, {"\"x-y\"", "lit"}},
         {{"ABC", 0}, {"aBc", 0}, {"c", 2}, {"C", 2}, {"bz", 2}, {"x-y", 3}, {"x", -1}, {"abcd", -1}},
         {{"lower", 0}, {"UPPER", 1}, {"Range", 2}, {"range ", -1}}},
        {"texts, case-sensitive", 'A', true, {{"abc", "Lower"}, {"ABC", "upper"}, {"b-d", "range"}},
         {{"ABC", 1}, {"aBc", -1}, {"C", -1}, {"c", 2}, {"abc", 0}}, {{"lower", -1}, {"Lower", 0}}},
        {"texts: a range before a point", 'A', true, {{"a-c", "r"}, {"b", "p"}, {"d", "q"}},
         {{"b", 0}, {"d", 2}, {"e", -1}}, {}},
        {"texts: blanks", 'A', true, {{"x", "x"}, {"", "blank"}},
         {{"", 1}, {" ", -1}, {"x", 0}}, {}},
        {"bytes above 0x7F keep their case", 'A', false, {{"\xc3\xa9t\xc3\xa9", "summer"}},
         {{"\xc3\xa9T\xc3\xa9", 0}, {"\xc3\x89t\xc3\x89", -1}}, {{"SUMMER", 0}}},
        {"no lines", 'I', true, {}, {{"1", -1}}, {{"a", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a format of its own, so its first look-up starts without an index. The
        // format is const, so building the index must work through const calls.
        const BmFormat format = MakeFormat(c.type, c.lines, c.caseSensitive);
        for (const Probe& p : c.values) ExpectValueLine(format, p.text, p.line);
        for (const Probe& p : c.labels) ExpectLabelLine(format, p.text, p.line);
    }
}

TEST(BmFormat, NumberLookupsTreatSignedZerosAndNaNAsTheComparisonsDo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The range stands first so that the cases show whether a value falls into it or goes on to
    // the single values behind it.
    const BmFormat format = MakeFormat('N', {{"1-<3", "r"}, {"0", "zero"}, {"5", "five"}});
    struct Case {
        double value;
        int32_t line;
    };
    const Case cases[] = {{-0.0, 1}, {0.0, 1}, {nan, 1}, {5.0, 2}, {2.5, 0}, {3.0, -1},
                          {std::numeric_limits<double>::infinity(), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ScanForValue(format, &c.value, false), c.line);
        EXPECT_EQ(format.GetIndexFromValue(&c.value, false, true), c.line);
    }
    // The two zeros compare equal but differ in their sign bit, so an index keyed on the raw bits
    // would miss this line.
    const BmFormat negativeZero = MakeFormat('N', {{"-0.0", "negative zero"}});
    const double zero = 0.0;
    EXPECT_EQ(negativeZero.GetIndexFromValue(&zero, false, true), 0);
}

TEST(BmFormat, LookupsFollowEveryChangeOfTheLines)
{
    BmFormat format = MakeFormat('I', {{"1", "one"}, {"2", "two"}, {"3-4", "range"}});
    // This look-up builds an index before the first change; without it the later checks could not
    // show a stale one.
    ExpectValueLine(format, "2", 1);
    ExpectLabelLine(format, "two", 1);

    // Inserting at the front moves the other lines down by one: "two" goes from 1 to 2, and the
    // value 2 now belongs to the new line.
    format.AddLine("2", "new two", 0);
    ExpectValueLine(format, "2", 0);
    ExpectLabelLine(format, "new two", 0);
    ExpectLabelLine(format, "two", 2);
    format.AddLine("3", "three", -1);
    ExpectValueLine(format, "3", 3);
    // Appended lines join the index built before them; earlier lines keep their keys.
    format.AddLine("8", "eight", -1);
    ExpectValueLine(format, "8", 5);
    format.AddLine("1", "one again", 6);
    format.AddLine("0-100", "many", -1);
    ExpectValueLine(format, "1", 1);
    ExpectValueLine(format, "50", 7);
    ExpectLabelLine(format, "one again", 6);
    ExpectLabelLine(format, "many", 7);
    // Removed from the back, so that the lower indexes stay valid for the next call.
    format.RemoveLine(7);
    format.RemoveLine(6);
    format.RemoveLine(5);
    ExpectValueLine(format, "8", -1);
    format.AddLine("2-3", "first", 0);
    // A range put in front must hide the points and ranges behind it that hold the same value.
    ExpectValueLine(format, "3", 0);

    format.RemoveLine(0);
    ExpectValueLine(format, "3", 3);
    format.RemoveLine(0);
    ExpectValueLine(format, "2", 1);
    ExpectLabelLine(format, "new two", -1);

    // A reference to a line, kept over look-ups and changed afterwards.
    BmFormatLine& line = format.GetLine(0);
    ExpectValueLine(format, "1", 0);
    // The change goes through the reference and not through a method of the format, after a
    // look-up has already built the index. The next look-up has to notice it: 9 is found and 1 is
    // not.
    line.SetValue("9");
    ExpectValueLine(format, "9", 0);
    ExpectValueLine(format, "1", -1);
    line.SetLabel("nine");
    ExpectLabelLine(format, "nine", 0);

    // All lines are replaced here, so the reference taken above must not be used any more.
    format.SetWholeFormat("7=seven\n8=eight\n", false);
    ExpectValueLine(format, "8", 1);
    ExpectValueLine(format, "9", -1);
    ExpectLabelLine(format, "seven", 0);
    format.RemoveAllLines();
    // An emptied format must answer -1 and not a line from the index built before.
    ExpectValueLine(format, "7", -1);
    ExpectLabelLine(format, "seven", -1);
}

TEST(BmFormat, LookupsFollowCopiesAndTheCaseRule)
{
    const BmFormat insensitive = MakeFormat('A', {{"ABC", "Upper"}}, false);
    BmFormat format = MakeFormat('A', {{"abc", "lower"}, {"x", "x"}});
    ExpectValueLine(format, "abc", 0);
    ExpectLabelLine(format, "LOWER", -1);

    // Assignment brings the case rule along with the lines, so "abc" now finds "ABC" and the old
    // line "x" is gone.
    format = insensitive;
    ExpectValueLine(format, "abc", 0);
    ExpectValueLine(format, "x", -1);
    ExpectLabelLine(format, "UPPER", 0);

    // Copy takes the flags, keeping the lines.
    const BmFormat sensitive = MakeFormat('A', {});
    format.Copy(sensitive);
    EXPECT_TRUE(format.GetIsCaseSensitive());
    // An index built without regard to case would still find "ABC" for "abc", so a change of the
    // case rule alone has to discard it.
    ExpectValueLine(format, "abc", -1);
    ExpectValueLine(format, "ABC", 0);
    ExpectLabelLine(format, "upper", -1);

    BmFormat copy(format);
    // The line is added to the copy after the original has been looked up, so the two must not
    // share an index that either of them changes.
    copy.AddLine("abc", "lower", 0);
    ExpectValueLine(copy, "abc", 0);
    ExpectValueLine(format, "abc", -1);

    BmIniSection section("[Format]");
    section.AddLine("abc=Lower");
    section.AddLine("CaseSensitive=no");
    // Read replaces the lines and the case rule in one call, and the look-ups must follow both.
    format.Read(section, 'A', "CaseSensitive");
    ExpectValueLine(format, "ABC", 0);
    ExpectLabelLine(format, "LOWER", 0);

    // The data type decides how the value is read: a text format holds no number.
    BmFormat typed = MakeFormat('I', {{"5", "five"}});
    ExpectValueLine(typed, "5", 0);
    typed.SetDataType('A');
    typed.AddLine("5", "text five", -1);
    ExpectValueLine(typed, "5", 1);
}

TEST(BmFormat, ConcurrentLookupsShareOneIndex)
{
    // Line k holds the value k; line n + k the range (k + 0.25, k + 0.5), which holds no whole
    // number, so k + 0.3 is on line n + k and k + 0.75 on none.
    constexpr int32_t n = 4000;
    BmFormat base;
    base.SetDataType('N');
    for (int32_t k = 0; k < n; ++k) {
        const std::string value = std::to_string(k);
        base.AddLine(value.c_str(), ("label " + value).c_str(), -1);
    }
    for (int32_t k = 0; k < n; ++k) {
        const std::string value = std::to_string(k);
        // For k = 7 the value text is "7.25<-<7.5", with both bounds left out.
        base.AddLine((value + ".25<-<" + value + ".5").c_str(), ("range " + value).c_str(), -1);
    }
    constexpr int threadCount = 8;
    // An index is built once per format, so each round takes a new copy to give the threads
    // another chance to meet while building it.
    for (int round = 0; round < 4; ++round) {
        const BmFormat format(base); // without an index: the threads race to build it
        // Each thread counts itself in and waits until all eight have done so, so that the first
        // look-ups fall close together.
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            // The thread number is captured by value because the loop goes on changing it; the
            // rest is shared by reference and must outlive the threads.
            threads.emplace_back([&format, &ready, &wrong, t] {
                ++ready;
                while (ready.load() < threadCount) std::this_thread::yield();
                for (int32_t i = 0; i < n; i += 7) {
                    // The offset makes the threads ask for different values at the same moment,
                    // and the remainder keeps k below n: with i = 3997 and t = 7 the sum 4914
                    // becomes 914.
                    const int32_t k = (i + t * 131) % n;
                    const double whole = k;
                    const std::string label = "label " + std::to_string(k);
                    // The same k is asked as a number, as a text and by its label, so the threads
                    // use the value and the label look-ups side by side.
                    if (format.GetIndexFromValue(&whole, false, true) != k) ++wrong;
                    if (format.GetIndexFromValue(std::to_string(k).c_str(), true, true) != k) ++wrong;
                    if (format.GetIndexFromLabel(label.c_str()) != k) ++wrong;
                    if (k % 16 == 0) {
                        const double inside = k + 0.3;
                        const double outside = k + 0.75;
                        if (format.GetIndexFromValue(&inside, false, true) != n + k) ++wrong;
                        if (format.GetIndexFromValue(&outside, false, true) != -1) ++wrong;
                    }
                }
            });
        }
        // The threads refer to locals of this round, so they must have ended before the count is
        // read and the format is destroyed.
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

} // namespace
