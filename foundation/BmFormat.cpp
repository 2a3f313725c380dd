// BmFormat, BmFormatLine, BmFormatRange: parsing of value texts, typed range tests and whole-format texts.
#include "foundation/BmFormat.h"

#include "foundation/BmAllocate.h"
#include "foundation/BmConvert.h"
#include "foundation/BmIniFile.h"
#include "foundation/BmStringTokenizer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Bytes outside A to Z, those of UTF-8 sequences included, pass unchanged, so the result does not
// depend on the locale.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte-wise order over unsigned bytes, optionally folding ASCII case.
int compareText(const char* a, const char* b, bool caseSensitive)
{
    // The terminating zero takes part in the comparison, so a text sorts before any longer text it
    // begins: "ab" comes before "abc".
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(caseSensitive ? *a : foldAscii(*a));
        unsigned char y = static_cast<unsigned char>(caseSensitive ? *b : foldAscii(*b));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// These are the types whose values are compared as doubles; 'A' is compared as text, and other
// letters are rejected where a range is built.
bool isNumericType(char type)
{
    return type == 'S' || type == 'U' || type == 'I' || type == 'W' || type == 'N';
}

// The text as compareText sees it: two texts compare equal exactly when their keys do.
std::string textKey(const char* text, bool caseSensitive)
{
    // Must fold exactly as compareText does. If the two differed, a look-up through the index and
    // a scan of the lines would give different answers.
    std::string key(text);
    if (!caseSensitive) {
        for (char& c : key) c = foldAscii(c);
    }
    return key;
}

// Two numbers that are not NaN compare equal exactly when their keys do: -0.0 == +0.0.
uint64_t numberKey(double number)
{
    // The two zeros compare equal but differ in their sign bit, so both are mapped to +0.0 before
    // the bits are taken as key.
    const double canonical = number == 0.0 ? 0.0 : number;
    uint64_t bits = 0;
    std::memcpy(&bits, &canonical, sizeof bits);
    return bits;
}

[[noreturn]] void invalidType(const char* source) { BmGenerateException("Invalid character type", source); }

[[noreturn]] void indexOutOfRange(int32_t index, int32_t low, int32_t high, const char* source)
{
    BmGenerateExceptionf("Index (value=%d) is out of range, [%d, %d]", source, static_cast<int>(index),
                         static_cast<int>(low), static_cast<int>(high));
}

std::string deblanked(const std::string& text)
{
    // Goes through BmString so that blanks are stripped by the same rule as everywhere else in the
    // formats.
    BmString s(text);
    s.Deblank();
    return std::string(s.GetCString());
}

// A value text converted once to the type's number, held as a double: every value of
// the integer types is exact in a double, so one numeric comparison serves them all.
double convertedNumber(const char* text, char type, bool blanksAllowed)
{
    // The conversion runs in the declared type and only its result is widened, so the text is held
    // to the rules of that type and not to those of a double.
    switch (type) {
    case 'S': {
        short v = 0;
        BmConvertValue(&v, text, blanksAllowed);
        return v;
    }
    case 'U': {
        unsigned short v = 0;
        BmConvertValue(&v, text, blanksAllowed);
        return v;
    }
    case 'I': {
        int32_t v = 0;
        BmConvertValue(&v, text, blanksAllowed);
        return v;
    }
    case 'W': {
        uint32_t v = 0;
        BmConvertValue(&v, text, blanksAllowed);
        return v;
    }
    case 'N': {
        double v = 0.0;
        BmConvertValue(&v, text, blanksAllowed);
        return v;
    }
    default: invalidType("BmFormatLine");
    }
}

} // namespace

// ---------------------------------------------------------------------------- BmFormatRange

BmFormatRange::BmFormatRange(char dataType) : m_dataType(dataType) {}

// The type of the bounds picks the constructor and with it the type letter. Callers therefore pass
// exactly typed values, as a plain int literal would choose the int32_t form.
BmFormatRange::BmFormatRange(short low, short high, RangeType kind) : m_dataType('S'), m_kind(kind)
{
    m_low.s = low;
    m_high.s = high;
}

BmFormatRange::BmFormatRange(unsigned short low, unsigned short high, RangeType kind) : m_dataType('U'), m_kind(kind)
{
    m_low.u = low;
    m_high.u = high;
}

BmFormatRange::BmFormatRange(int32_t low, int32_t high, RangeType kind) : m_dataType('I'), m_kind(kind)
{
    m_low.i = low;
    m_high.i = high;
}

BmFormatRange::BmFormatRange(uint32_t low, uint32_t high, RangeType kind) : m_dataType('W'), m_kind(kind)
{
    m_low.w = low;
    m_high.w = high;
}

BmFormatRange::BmFormatRange(double low, double high, RangeType kind) : m_dataType('N'), m_kind(kind)
{
    m_low.n = low;
    m_high.n = high;
}

BmFormatRange::BmFormatRange(const char* low, const char* high, RangeType kind)
try : m_dataType('A'), m_kind(kind) {
    // Both bounds are copied into fixed arrays with strcpy, so this length test must stay in front
    // of the copies. LookupIndex::add relies on the same limit for its own buffer.
    if (low == nullptr || high == nullptr || std::strlen(low) > static_cast<size_t>(MaxTextLength) ||
        std::strlen(high) > static_cast<size_t>(MaxTextLength)) {
        BmGenerateException("Invalid format range", "BmFormatRange");
    }
    std::strcpy(m_low.a, low);
    std::strcpy(m_high.a, high);
} catch (BmException& e) {
    e.AddCallpath("Constructor(char *sLow)", "BmFormatRange");
    throw;
}

// Widens the bound that belongs to the range's type, so one double comparison serves every numeric
// type. The default case reads the double, so text ranges must be kept away from here by the
// caller.
double BmFormatRange::numeric(const Bound& bound) const
{
    switch (m_dataType) {
    case 'S': return bound.s;
    case 'U': return bound.u;
    case 'I': return bound.i;
    case 'W': return bound.w;
    default: return bound.n;
    }
}

bool BmFormatRange::operator==(const BmFormatRange& other) const
{
    // Type and kind must agree as well as the bounds: 1 to 5 as 'S' differs from 1 to 5 as 'I',
    // and a closed range differs from an open one. Texts are compared with letter case.
    if (m_dataType != other.m_dataType || m_kind != other.m_kind) return false;
    if (m_dataType == 'A') {
        return std::strcmp(m_low.a, other.m_low.a) == 0 && std::strcmp(m_high.a, other.m_high.a) == 0;
    }
    return numeric(m_low) == numeric(other.m_low) && numeric(m_high) == numeric(other.m_high);
}

void BmFormatRange::GetLow(void* buffer, char dataType) const
try {
    // The caller chooses the type to read and must provide room for it: for text that means up to
    // MaxTextLength + 1 bytes, the terminator included.
    if (buffer == nullptr) BmGenerateException("Null buffer", "BmFormatRange");
    switch (dataType) {
    case 'A': std::memcpy(buffer, m_low.a, std::strlen(m_low.a) + 1); break;
    case 'S': std::memcpy(buffer, &m_low.s, sizeof m_low.s); break;
    case 'U': std::memcpy(buffer, &m_low.u, sizeof m_low.u); break;
    case 'I': std::memcpy(buffer, &m_low.i, sizeof m_low.i); break;
    case 'W': std::memcpy(buffer, &m_low.w, sizeof m_low.w); break;
    case 'N': std::memcpy(buffer, &m_low.n, sizeof m_low.n); break;
    default: invalidType("BmFormatRange");
    }
} catch (BmException& e) {
    e.AddCallpath("GetLow()", "BmFormatRange");
    throw;
}

// lowOrder: sign of (value - low); highOrder: sign of (value - high).
bool BmFormatRange::holds(int lowOrder, int highOrder) const
{
    // With bounds 1 and 5, the value 5 gives lowOrder 1 and highOrder 0: Closed and OpenClosed
    // hold it, ClosedOpen and Open do not. Single looks at the low bound alone.
    switch (m_kind) {
    case Single: return lowOrder == 0;
    case Closed: return lowOrder >= 0 && highOrder <= 0;
    case ClosedOpen: return lowOrder >= 0 && highOrder < 0;
    case OpenClosed: return lowOrder > 0 && highOrder <= 0;
    case Open: return lowOrder > 0 && highOrder < 0;
    }
    return false;
}

bool BmFormatRange::GetIsInRange(double value) const
{
    // A text range holds no number; the text overload likewise answers false for a numeric range.
    if (!isNumericType(m_dataType)) return false;
    const double low = numeric(m_low);
    const double high = numeric(m_high);
    // A value that is neither smaller nor larger counts as equal. NaN therefore gets order 0
    // against both bounds, which Single and Closed accept; GetIndexFromValue takes this into
    // account.
    const int lowOrder = value < low ? -1 : (value > low ? 1 : 0);
    const int highOrder = value < high ? -1 : (value > high ? 1 : 0);
    return holds(lowOrder, highOrder);
}

// The integer overloads widen without loss, so bounds and value meet as exact doubles whatever
// their types.
bool BmFormatRange::GetIsInRange(short value) const { return GetIsInRange(static_cast<double>(value)); }
bool BmFormatRange::GetIsInRange(unsigned short value) const { return GetIsInRange(static_cast<double>(value)); }
bool BmFormatRange::GetIsInRange(int32_t value) const { return GetIsInRange(static_cast<double>(value)); }
bool BmFormatRange::GetIsInRange(uint32_t value) const { return GetIsInRange(static_cast<double>(value)); }

bool BmFormatRange::GetIsInRange(const char* value, bool caseSensitive) const
{
    if (value == nullptr || m_dataType != 'A') return false;
    // The order is byte by byte, not numeric: in a text range from "1" to "5" the text "10" is
    // inside, because it sorts after "1" and before "5".
    const int lowOrder = compareText(value, m_low.a, caseSensitive);
    const int highOrder = compareText(value, m_high.a, caseSensitive);
    return holds(lowOrder, highOrder);
}

// ---------------------------------------------------------------------------- BmFormatLine

BmFormatLine::BmFormatLine(const char* value, const char* label, char dataType, const char* displayLabel)
try : m_dataType(dataType) {
    // Runs before SetValue because it clears value and label; a call after the setters would wipe
    // them.
    Init();
    SetValue(value, dataType);
    SetLabel(label);
    SetDisplayLabel(displayLabel);
} catch (BmException& e) {
    e.AddCallpath("Constructor(const char *sValue, const char *sLabel, char cDataType)", "BmFormatLine");
    throw;
}

bool BmFormatLine::operator==(const BmFormatLine& other) const
{
    // The display label does not count, and the ranges must match in order as well as in content.
    return m_value == other.m_value && m_label == other.m_label && m_ranges == other.m_ranges;
}

void BmFormatLine::Init()
{
    m_value.Clear();
    m_label.Clear();
}

void BmFormatLine::SetValue(const char* value, char dataType)
try {
    m_value = BmString(value);
    // SetAllRanges only appends, so the ranges of the previous value have to go first. Ranges
    // added by hand with AddRange are lost here too.
    DeleteAllRanges();
    SetAllRanges(dataType);
} catch (BmException& e) {
    e.AddCallpath("SetValue()", "BmFormatLine");
    throw;
}

// Reuses the type given to the constructor; the two-argument form builds ranges of another type
// without changing it.
void BmFormatLine::SetValue(const char* value) { SetValue(value, m_dataType); }

void BmFormatLine::SetLabel(const char* label) { m_label = BmString(label); }

void BmFormatLine::SetDisplayLabel(const char* displayLabel) { m_displayLabel = BmString(displayLabel); }

void BmFormatLine::AddRange(const BmFormatRange& range) { m_ranges.push_back(range); }

const BmFormatRange* BmFormatLine::GetRange(int32_t index) const
{
    // An index outside the list gives null here, whereas DeleteRange raises an exception. The
    // pointer leads into the vector and stays valid only until the ranges change.
    if (index < 0 || index >= GetNumRanges()) return nullptr;
    return &m_ranges[static_cast<size_t>(index)];
}

void BmFormatLine::DeleteRange(int32_t index)
try {
    if (index < 0 || index >= GetNumRanges()) indexOutOfRange(index, 0, GetNumRanges() - 1, "BmFormatLine");
    m_ranges.erase(m_ranges.begin() + index);
} catch (BmException& e) {
    e.AddCallpath("DeleteRange()", "BmFormatLine");
    throw;
}

void BmFormatLine::DeleteAllRanges()
{
    while (!m_ranges.empty()) m_ranges.pop_back();
}

// Turns the value text into ranges: a quoted text is one literal, an empty text is the blank value
// of the type, and anything else is a comma-separated list. "1,3-5" gives a single 1 and a closed
// range from 3 to 5.
void BmFormatLine::SetAllRanges(char dataType)
try {
    const std::string value(m_value.GetCString());
    // Quotes keep commas and hyphens from being read as separators: "a-b" in quotes is the one
    // text a-b, not a range from a to b. At least one character must stand between the quotes.
    if (value.size() > 2 && value.front() == '"' && value.back() == '"') {
        const std::string literal = value.substr(1, value.size() - 2);
        AddRange(CreateRange(literal.c_str(), literal.c_str(), dataType, BmFormatRange::Single));
        return;
    }
    if (value.empty()) {
        AddRange(CreateBlankRange(dataType));
        return;
    }
    size_t start = 0;
    // A comma at the very end adds no range: for "1,2," start becomes 4, the size of the text, and
    // the loop ends.
    while (start < value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string item = value.substr(start, comma - start);
        // Text items keep their blanks, since a blank can be part of a text value. Only when such
        // an item is a range does CreateRange strip its bounds.
        if (isNumericType(dataType)) item = deblanked(item);
        AddRange(CreateRange(item.c_str(), dataType));
        start = comma + 1;
    }
} catch (BmException& e) {
    e.AddCallpath("SetAllRanges()", "BmFormatLine");
    throw;
}

// Reads one item as a single value or as low and high. A '<' next to the separating hyphen opens
// that side: "1-5" is closed, "1<-5" leaves out 1, "1-<5" leaves out 5, and "1<-<5" leaves out
// both.
BmFormatRange BmFormatLine::CreateRange(const char* itemText, char dataType)
try {
    const std::string item(itemText ? itemText : "");
    // The first '-' after the first character separates the bounds; a leading '-' is
    // the sign of a negative value, and in a double an exponent's '-' (1e-5) is no separator.
    size_t separator = std::string::npos;
    // Starting at 1 skips a leading sign and also makes the look at the character before the
    // hyphen valid. In "-5--1" the hyphen at position 2 separates, giving -5 and -1.
    for (size_t p = 1; p < item.size(); ++p) {
        if (item[p] != '-') continue;
        // The 'e' must follow a digit or a dot to count as an exponent. In "1e-5-2e-3" the hyphen
        // at 2 is passed over and the one at 4 separates, giving 1e-5 and 2e-3.
        if (dataType == 'N' && (item[p - 1] == 'e' || item[p - 1] == 'E') && p >= 2 &&
            ((item[p - 2] >= '0' && item[p - 2] <= '9') || item[p - 2] == '.')) {
            continue;
        }
        separator = p;
        break;
    }
    // Low and high get the same text, so a single value has equal bounds.
    if (separator == std::string::npos) return CreateRange(item.c_str(), item.c_str(), dataType, BmFormatRange::Single);

    const bool lowOpen = item[separator - 1] == '<';
    const bool highOpen = separator + 1 < item.size() && item[separator + 1] == '<';
    // The '<' marks are cut off along with the hyphen: for "1<-<5" the separator is at 2, low is
    // the first character and high starts at 4.
    std::string low = item.substr(0, separator - (lowOpen ? 1 : 0));
    std::string high = item.substr(separator + 1 + (highOpen ? 1 : 0));
    low = deblanked(low);
    high = deblanked(high);
    BmFormatRange::RangeType kind = BmFormatRange::Closed;
    if (lowOpen && highOpen) {
        kind = BmFormatRange::Open;
    } else if (lowOpen) {
        kind = BmFormatRange::OpenClosed;
    } else if (highOpen) {
        kind = BmFormatRange::ClosedOpen;
    }
    return CreateRange(low.c_str(), high.c_str(), dataType, kind);
} catch (BmException& e) {
    e.AddCallpath("CreateRange(char* sRange)", "BmFormatLine");
    throw;
}

BmFormatRange BmFormatLine::CreateRange(const char* low, const char* high, char dataType,
                                        BmFormatRange::RangeType kind)
try {
    // The type is checked before any text is converted, and text ranges leave here because they
    // need no conversion. After this only the five numeric types remain, which lets the default
    // case below stand for 'N'.
    switch (dataType) {
    case 'A': return BmFormatRange(low, high, kind);
    case 'S': case 'U': case 'I': case 'W': case 'N': break;
    default: invalidType("BmFormatLine");
    }
    const char* lowText = low ? low : "";
    const char* highText = high ? high : "";
    // An empty high text is not converted and leaves the high bound at 0; the low text is
    // converted in any case.
    const bool hasHigh = *highText != '\0';
    switch (dataType) {
    case 'S': {
        short l = 0, h = 0;
        BmConvertValue(&l, lowText, true);
        if (hasHigh) BmConvertValue(&h, highText, true);
        return BmFormatRange(l, h, kind);
    }
    case 'U': {
        unsigned short l = 0, h = 0;
        BmConvertValue(&l, lowText, true);
        if (hasHigh) BmConvertValue(&h, highText, true);
        return BmFormatRange(l, h, kind);
    }
    case 'I': {
        int32_t l = 0, h = 0;
        BmConvertValue(&l, lowText, true);
        if (hasHigh) BmConvertValue(&h, highText, true);
        return BmFormatRange(l, h, kind);
    }
    case 'W': {
        uint32_t l = 0, h = 0;
        BmConvertValue(&l, lowText, true);
        if (hasHigh) BmConvertValue(&h, highText, true);
        return BmFormatRange(l, h, kind);
    }
    default: {
        double l = 0.0, h = 0.0;
        BmConvertValue(&l, lowText, true);
        if (hasHigh) BmConvertValue(&h, highText, true);
        return BmFormatRange(l, h, kind);
    }
    }
} catch (BmException& e) {
    e.AddCallpath("CreateRange(char *sLow)", "BmFormatLine");
    throw;
}

// An empty value text stands for one fixed number per type, so such a line holds that number and
// no other: -1e30 for 'N', INT32_MIN for 'I', -32768 for 'S' and 0 for the unsigned types. For
// text it is the empty text.
BmFormatRange BmFormatLine::CreateBlankRange(char dataType)
try {
    switch (dataType) {
    case 'A': return BmFormatRange("", "", BmFormatRange::Single);
    case 'I': return BmFormatRange(INT32_MIN, INT32_MIN, BmFormatRange::Single);
    case 'N': return BmFormatRange(-1e30, -1e30, BmFormatRange::Single);
    // The casts choose the constructor; without them an int argument would not select the range of
    // the intended type.
    case 'S': return BmFormatRange(static_cast<short>(-32768), static_cast<short>(-32768), BmFormatRange::Single);
    case 'U': return BmFormatRange(static_cast<unsigned short>(0), static_cast<unsigned short>(0), BmFormatRange::Single);
    case 'W': return BmFormatRange(static_cast<uint32_t>(0), static_cast<uint32_t>(0), BmFormatRange::Single);
    default: invalidType("BmFormatLine");
    }
} catch (BmException& e) {
    e.AddCallpath("CreateBlankRange()", "BmFormatLine");
    throw;
}

bool BmFormatLine::NumberOfValue(const void* value, char dataType, bool valueIsText, bool blanksAllowed,
                                 double& number)
{
    // A false result means that there is no number to look for, which callers treat as no match. A
    // type that is not numeric raises an exception instead.
    if (value == nullptr) return false;
    if (!isNumericType(dataType)) invalidType("BmFormatLine");
    // Only the first character is looked at. This case ends as no match before any conversion
    // could raise an error about the blank.
    if (valueIsText && !blanksAllowed && static_cast<const char*>(value)[0] == ' ') return false;
    if (valueIsText) {
        number = convertedNumber(static_cast<const char*>(value), dataType, blanksAllowed);
    } else {
        // The pointer must lead to a value of exactly the type named by dataType, since it is read
        // through a pointer of that type. The default case is 'N', as other letters were rejected
        // above.
        switch (dataType) {
        case 'S': number = *static_cast<const short*>(value); break;
        case 'U': number = *static_cast<const unsigned short*>(value); break;
        case 'I': number = *static_cast<const int32_t*>(value); break;
        case 'W': number = *static_cast<const uint32_t*>(value); break;
        default: number = *static_cast<const double*>(value); break;
        }
    }
    return true;
}

bool BmFormatLine::GetIsNumberInFormatLine(double number) const
{
    for (const BmFormatRange& range : m_ranges) {
        if (range.GetIsInRange(number)) return true;
    }
    return false;
}

// Tests one value against this line's ranges. Text goes directly to the text comparison, where
// valueIsText and blanksAllowed play no part; the other types are converted once and then compared
// as a number.
bool BmFormatLine::GetIsInFormatLine(const void* value, char dataType, bool valueIsText, bool blanksAllowed,
                                     bool caseSensitive) const
try {
    if (value == nullptr) return false;
    if (dataType == 'A') {
        const char* text = static_cast<const char*>(value);
        for (const BmFormatRange& range : m_ranges) {
            if (range.GetIsInRange(text, caseSensitive)) return true;
        }
        return false;
    }
    double number = 0.0;
    if (!NumberOfValue(value, dataType, valueIsText, blanksAllowed, number)) return false;
    return GetIsNumberInFormatLine(number);
} catch (BmException& e) {
    e.AddCallpath("GetIsInFormatLine()", "BmFormatLine");
    throw;
}

// True for a line that names exactly one value, such as "7" or an empty value text; "1,2" and
// "1-5" are not unique.
bool BmFormatLine::GetIsUniqueValue() const
{
    return m_ranges.size() == 1 && m_ranges.front().GetRangeType() == BmFormatRange::Single;
}

// ---------------------------------------------------------------------------- BmFormat

// A format with a line per cohort is looked up once per cohort; scanning every line made
// labelling quadratic. The index answers what the scan answers, the first matching line:
// a single value (a range of kind Single) is a key, and a line holding any other range
// (a range proper, or a single NaN, which compares equal to every number) is listed in
// `others`, which a look-up checks in line order up to the keyed candidate.
struct BmFormat::LookupIndex {
    // Labels as textKey gives them, each with the first line that carries it.
    std::unordered_map<std::string, int32_t> labels;
    // Single numbers by numberKey, each with the first line that names it; filled only for a
    // numeric format.
    std::unordered_map<uint64_t, int32_t> numbers;
    // Single texts by textKey, each with the first line that names it; filled only for a format of
    // type 'A'.
    std::unordered_map<std::string, int32_t> texts;
    // In ascending order without duplicates, because add runs in line order and lists a line at
    // most once. firstOf depends on this order.
    std::vector<int32_t> others;

    explicit LookupIndex(const BmFormat& format)
    {
        for (size_t i = 0; i < format.m_lines.size(); ++i) add(format, i);
    }

    // Lines are added in line order: emplace keeps the first line of a key.
    void add(const BmFormat& format, size_t i)
    {
        const bool numeric = isNumericType(format.m_dataType);
        const bool text = format.m_dataType == 'A';
        const BmFormatLine& line = format.m_lines[i];
        const int32_t index = static_cast<int32_t>(i);
        // The key depends on the case setting of the format at this moment, so whatever changes
        // that setting has to drop the index.
        labels.emplace(textKey(line.GetLabel().GetCString(), format.m_caseSensitive), index);
        bool other = false;
        for (int32_t r = 0; r < line.GetNumRanges(); ++r) {
            const BmFormatRange& range = *line.GetRange(r);
            const bool single = range.GetRangeType() == BmFormatRange::Single;
            if (numeric) {
                // A line keeps the ranges it was built with, so after SetDataType a format can
                // hold ranges of another kind. They can never match and are left out, as
                // GetIsInRange would refuse them.
                if (!isNumericType(range.GetDataType())) continue; // holds no number
                // A line can stand in both places: "1,3-5" gets the key 1 and is also listed in
                // others for the range from 3 to 5.
                if (single && !std::isnan(range.GetLowNumber())) {
                    numbers.emplace(numberKey(range.GetLowNumber()), index);
                } else {
                    other = true;
                }
            } else if (text) {
                if (range.GetDataType() != 'A') continue; // holds no text
                if (single) {
                    // One byte more than the longest text that the range constructor accepts, for
                    // the terminator.
                    char low[BmFormatRange::MaxTextLength + 1] = {};
                    range.GetLow(low, 'A');
                    texts.emplace(textKey(low, format.m_caseSensitive), index);
                } else {
                    other = true;
                }
            }
        }
        if (other) others.push_back(index);
    }

    // The first line from `others` before the candidate that holds the value, else the candidate.
    template <class Holds> static int32_t firstOf(const std::vector<int32_t>& others, int32_t candidate, Holds holds)
    {
        for (const int32_t index : others) {
            if (candidate >= 0 && index >= candidate) break;
            if (holds(index)) return index;
        }
        return candidate;
    }
};

// The index is not taken over, because it describes the lines of the format it was built from. The
// target drops its own and builds a new one at the next look-up.
BmFormat::LookupCache& BmFormat::LookupCache::operator=(const LookupCache&)
{
    Drop();
    return *this;
}

BmFormat::LookupCache::~LookupCache() { Drop(); }

// The exchange leaves null behind, so a repeated call deletes nothing twice. A reference handed
// out by Get is dead afterwards, so a format must not be changed while another thread looks
// something up in it.
void BmFormat::LookupCache::Drop() { delete m_index.exchange(nullptr); }

void BmFormat::LookupCache::AddLastLine(const BmFormat& format)
{
    LookupIndex* index = m_index.load(std::memory_order_relaxed);
    // Without an index there is nothing to keep up to date; the next look-up builds one from all
    // lines, the new one included.
    if (index == nullptr) return;
    try {
        index->add(format, format.m_lines.size() - 1);
    } catch (...) {
        // The line is in the format; without memory for its keys the index is rebuilt later.
        Drop();
    }
}

const BmFormat::LookupIndex& BmFormat::LookupCache::Get(const BmFormat& format)
{
    // The acquire here pairs with the release store below: a thread that sees the pointer also
    // sees the finished index, and needs no lock.
    const LookupIndex* index = m_index.load(std::memory_order_acquire);
    if (index != nullptr) return *index;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have built the index while this one waited for the mutex, so the pointer
    // is read again. The mutex already gives the ordering, which is why relaxed is enough.
    index = m_index.load(std::memory_order_relaxed);
    if (index == nullptr) {
        // The pointer is stored only after the constructor is done. If building throws, the cache
        // stays empty and a later look-up tries again.
        LookupIndex* built = new LookupIndex(format);
        m_index.store(built, std::memory_order_release);
        index = built;
    }
    return *index;
}

// Null tells the caller to scan the lines. Once a writable line has been handed out, it can be
// changed through that reference without the cache learning of it, so no index could be relied on.
const BmFormat::LookupIndex* BmFormat::lookupIndex() const
{
    if (m_lookup.linesEscaped) return nullptr;
    return &m_lookup.Get(*this);
}

BmFormat::BmFormat() = default;

void BmFormat::SetDataType(char dataType)
{
    // The type decides whether the keys are numbers or texts, so the index must go. Lines already
    // present keep the ranges built for their old type.
    m_lookup.Drop();
    m_dataType = dataType;
}

BmFormat* BmFormat::Clone() const { return new BmFormat(*this); }

bool BmFormat::operator==(const BmFormat& other) const
{
    // The case setting and the second flag do not take part, and lines compare without their
    // display labels.
    return m_name == other.m_name && m_dataType == other.m_dataType && m_lines == other.m_lines;
}

void BmFormat::Copy(const BmFormat& other)
try {
    if (this == &other) return;
    // The case setting and the type shape the keys, so the index goes before they change. The
    // lines of this format stay as they are; only name, type and flags come from the other one.
    m_lookup.Drop();
    SetName(other.GetName());
    m_dataType = other.m_dataType;
    m_caseSensitive = other.m_caseSensitive;
    m_secondFlag = other.m_secondFlag;
} catch (BmException& e) {
    e.AddCallpath("Copy()", "BmFormat");
    throw;
}

void BmFormat::SetName(const char* name)
try {
    m_name = BmString(name);
    // One closing bracket at the end is removed, so "AGE]" becomes "AGE".
    if (m_name.EndsWith(']')) m_name.Truncate(static_cast<uint32_t>(m_name.GetLength() - 1));
} catch (BmException& e) {
    e.AddCallpath("SetName()", "BmFormat");
    throw;
}

void BmFormat::checkIndex(int32_t index, const char* operation) const
try {
    // For an empty format every index fails, and the message then shows the range [0, -1]. The
    // operation name goes into the call path, so the error names the public method that was
    // called.
    if (index < 0 || index >= GetNumLines()) indexOutOfRange(index, 0, GetNumLines() - 1, "BmFormat");
} catch (BmException& e) {
    e.AddCallpath(operation, "BmFormat");
    throw;
}

BmFormatLine& BmFormat::GetLine(int32_t index)
{
    checkIndex(index, "GetLine()");
    // The caller may change the line through the returned reference at any later time, so dropping
    // the index once is not enough. The flag keeps look-ups on the slower scan until
    // RemoveAllLines clears it.
    m_lookup.Drop();
    m_lookup.linesEscaped = true;
    return m_lines[static_cast<size_t>(index)];
}

const BmFormatLine& BmFormat::GetLine(int32_t index) const
{
    checkIndex(index, "GetLine()");
    // The const form gives no way to change the line, so the index stays in use. Code that only
    // reads should come through a const format.
    return m_lines[static_cast<size_t>(index)];
}

BmString BmFormat::GetValue(int32_t index) const
{
    checkIndex(index, "GetValue()");
    return m_lines[static_cast<size_t>(index)].GetValue();
}

BmString BmFormat::GetLabel(int32_t index) const
{
    checkIndex(index, "GetLabel()");
    return m_lines[static_cast<size_t>(index)].GetLabel();
}

BmString BmFormat::GetDisplayLabel(int32_t index) const
{
    checkIndex(index, "GetDisplayLabel()");
    return m_lines[static_cast<size_t>(index)].GetDisplayLabel();
}

BmString BmFormat::GetValue(const char* label) const
try {
    // An unknown label raises an exception here, unlike GetIndexFromLabel, which answers -1. A
    // null label ends up here as well and is shown as an empty text.
    const int32_t index = GetIndexFromLabel(label);
    if (index < 0) {
        BmGenerateExceptionf("No line of the format has the label \"%s\"", "BmFormat", label ? label : "");
    }
    return m_lines[static_cast<size_t>(index)].GetValue();
} catch (BmException& e) {
    e.AddCallpath("GetValue()", "BmFormat");
    throw;
}

int32_t BmFormat::GetIndexFromLabel(const char* label) const
{
    if (label == nullptr) return -1;
    // Index and scan give the same answer, the first line with the label, because the index keeps
    // the first line of each key and folds letter case as compareText does.
    if (const LookupIndex* index = lookupIndex()) {
        const auto found = index->labels.find(textKey(label, m_caseSensitive));
        return found == index->labels.end() ? -1 : found->second;
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (compareText(m_lines[i].GetLabel().GetCString(), label, m_caseSensitive) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

BmString BmFormat::GetDisplayLabelFromLabel(const char* label) const
{
    const int32_t index = GetIndexFromLabel(label);
    // An unknown label is its own display label. A known line without a display label gives an
    // empty text, not the label.
    if (index < 0) return BmString(label);
    return m_lines[static_cast<size_t>(index)].GetDisplayLabel();
}

int32_t BmFormat::GetIndexFromValue(const void* value, bool valueIsText, bool blanksAllowed) const
try {
    if (value == nullptr) BmGenerateException("Null buffer", "BmFormat");
    // An empty format answers before the value is read, so neither a bad text nor an invalid type
    // is reported for it.
    if (m_lines.empty()) return -1;
    if (m_dataType == 'A') {
        const LookupIndex* index = lookupIndex();
        if (index == nullptr) return scanForValue(value, valueIsText, blanksAllowed);
        const char* text = static_cast<const char*>(value);
        const auto found = index->texts.find(textKey(text, m_caseSensitive));
        return LookupIndex::firstOf(index->others, found == index->texts.end() ? -1 : found->second,
                                    [&](int32_t line) {
                                        return m_lines[static_cast<size_t>(line)].GetIsInFormatLine(
                                            value, m_dataType, valueIsText, blanksAllowed, m_caseSensitive);
                                    });
    }
    // One conversion for the whole look-up, not one per line.
    double number = 0.0;
    try {
        if (!BmFormatLine::NumberOfValue(value, m_dataType, valueIsText, blanksAllowed, number)) return -1;
    } catch (BmException& e) {
        // Adds the entry that a conversion inside the line's own test would leave, so the call
        // path reads the same whether the value is converted here or there.
        e.AddCallpath("GetIsInFormatLine()", "BmFormatLine");
        throw;
    }
    const LookupIndex* index = lookupIndex();
    // NaN compares equal to every bound: the first line with a single value or a closed
    // range holds it, which no key tells.
    if (index == nullptr || std::isnan(number)) return scanForNumber(number);
    // Works like the text case above: the key finds the first line naming the number, and firstOf
    // prefers an earlier line whose range holds it.
    const auto found = index->numbers.find(numberKey(number));
    return LookupIndex::firstOf(index->others, found == index->numbers.end() ? -1 : found->second,
                                [&](int32_t line) {
                                    return m_lines[static_cast<size_t>(line)].GetIsNumberInFormatLine(number);
                                });
} catch (BmException& e) {
    e.AddCallpath("GetIndexFromValue()", "BmFormat");
    throw;
}

// Tests every line in order and is used for text when no index may be used. It must agree with the
// indexed look-up on the first matching line.
int32_t BmFormat::scanForValue(const void* value, bool valueIsText, bool blanksAllowed) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].GetIsInFormatLine(value, m_dataType, valueIsText, blanksAllowed, m_caseSensitive)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The numeric counterpart takes the number already converted, so the text is not parsed again for
// each line.
int32_t BmFormat::scanForNumber(double number) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].GetIsNumberInFormatLine(number)) return static_cast<int32_t>(i);
    }
    return -1;
}

void BmFormat::AddLine(const char* value, const char* label, const char* displayLabel, int32_t index)
try {
    // Any negative index means append, and so does an index equal to the number of lines. For a
    // format with 3 lines, 3 appends and 4 raises the exception.
    if (index > GetNumLines()) indexOutOfRange(index, -1, GetNumLines(), "BmFormat");
    // The line carries the format's type, so that a later SetValue(value) on it builds
    // ranges of that type too.
    BmFormatLine line(value, label, m_dataType, displayLabel);
    // The line is complete before this point, so a value text that does not parse raises its
    // exception with the format unchanged.
    if (index < 0 || index == GetNumLines()) {
        // A new last line changes no answer of the lines before it: labels read from data
        // grow a format a line at a time between look-ups.
        m_lines.push_back(line);
        // Must follow the push_back, since it takes the last element of m_lines as the new line.
        m_lookup.AddLastLine(*this);
    } else {
        // An insertion shifts the numbers of all later lines, and the index stores line numbers,
        // so it cannot be patched and is dropped.
        m_lookup.Drop();
        m_lines.insert(m_lines.begin() + index, line);
    }
} catch (BmException& e) {
    e.AddCallpath("AddLine(char *sValue, char *sLabel)", "BmFormat");
    throw;
}

void BmFormat::AddLine(const char* value, const char* label, int32_t index) { AddLine(value, label, nullptr, index); }

void BmFormat::AddLine(const BmFormatLine& line, int32_t index)
try {
    // The line is built anew from its three texts and gets the type of this format. Ranges that
    // were added to the source line by AddRange are not carried over.
    AddLine(line.GetValue().GetCString(), line.GetLabel().GetCString(), line.GetDisplayLabel().GetCString(), index);
} catch (BmException& e) {
    e.AddCallpath("AddLine(BmFormatLine &rhs)", "BmFormat");
    throw;
}

// Splits one text into its fields and hands them to the main AddLine. With threeFields, "1=a=b"
// has the label a and the display label b; without it, only the first '=' separates and the label
// is "a=b".
void BmFormat::AddLine(const char* lineText, int32_t index, bool threeFields)
try {
    BmString value;
    BmString label;
    BmString displayLabel;
    if (threeFields) {
        BmStringTokenizer tokens(lineText, "=");
        const uint32_t count = tokens.GetNumTokens();
        // Two fields leave the display label empty; fewer than two or more than three are refused.
        if (lineText == nullptr || count < 2 || count > 3) {
            BmGenerateException("Invalid line - AddLine(char *sLine, long lIndex)", "BmFormat");
        }
        value = tokens.GetToken(0);
        label = tokens.GetToken(1);
        if (count == 3) displayLabel = tokens.GetToken(2);
    } else {
        BmString line(lineText);
        line.Deblank();
        const int32_t equals = line.Find("=");
        if (lineText == nullptr || equals < 0) BmGenerateException("Invalid line - AddLine(char *sLine)", "BmFormat");
        value = line.GetSubstring(0, equals);
        label = line.GetSubstring(static_cast<uint32_t>(equals + 1));
    }
    // Blanks around each '=' are dropped here, so "1 = low" and "1=low" make the same line. Quotes
    // in the value are still present and are handled by SetAllRanges.
    value.Deblank();
    label.Deblank();
    displayLabel.Deblank();
    AddLine(value.GetCString(), label.GetCString(), displayLabel.GetCString(), index);
} catch (BmException& e) {
    e.AddCallpath("AddLine(char *sLine)", "BmFormat");
    throw;
}

void BmFormat::RemoveLine(int32_t index)
{
    checkIndex(index, "RemoveLine()");
    // The lines after the removed one move down by one, so the stored line numbers no longer fit.
    m_lookup.Drop();
    m_lines.erase(m_lines.begin() + index);
}

void BmFormat::RemoveAllLines()
{
    m_lookup.Drop();
    m_lines.clear();
    // No reference to a line of the old ones can be used any more.
    m_lookup.linesEscaped = false;
}

void BmFormat::GetWholeFormat(BmString& text) const
try {
    text.Clear();
    for (const BmFormatLine& line : m_lines) {
        // Writes one line as "value=label", with "=display label" only where there is one. Text
        // with display labels must be read back by SetWholeFormat with threeFields set, or they
        // become part of the label.
        text.Append(line.GetValue()).Append('=').Append(line.GetLabel());
        const BmString display = line.GetDisplayLabel();
        if (!display.GetIsEmpty()) text.Append('=').Append(display);
        text.Append('\n');
    }
} catch (BmException& e) {
    e.AddCallpath("GetWholeFormat()", "BmFormat");
    throw;
}

void BmFormat::GetWholeFormat(char** block) const
try {
    if (block == nullptr) BmGenerateException("Null buffer", "BmFormat");
    BmString text;
    GetWholeFormat(text);
    // One byte more for the terminator, which the copy below includes. The block passes to the
    // caller, and the pointer is set only at the end, so it stays untouched when something fails
    // before.
    char* result = BmAllocate(text.GetLength() + 1);
    std::memcpy(result, text.GetCString(), static_cast<size_t>(text.GetLength()) + 1);
    *block = result;
} catch (BmException& e) {
    e.AddCallpath("GetWholeFormat()", "BmFormat");
    throw;
}

void BmFormat::SetWholeFormat(const char* text, bool threeFields)
try {
    // The old lines go first, so a null text leaves an empty format. If a line is invalid, the
    // exception leaves the lines read before it in place.
    RemoveAllLines();
    if (text == nullptr) return;
    const std::string whole(text);
    size_t start = 0;
    while (start < whole.size()) {
        size_t end = whole.find('\n', start);
        if (end == std::string::npos) end = whole.size();
        BmString lineText(whole.substr(start, end - start));
        lineText.Deblank();
        // Blank lines carry nothing; a last line without "\n" is a line like any other.
        if (!lineText.GetIsEmpty()) AddLine(lineText.GetCString(), -1, threeFields);
        start = end + 1;
    }
} catch (BmException& e) {
    e.AddCallpath("SetWholeFormat()", "BmFormat");
    throw;
}

void BmFormat::Read(const BmIniSection& section, char defaultType, const char* caseKey, const char* flagKey,
                    const BmIniSection* typesSection)
try {
    m_lookup.Drop();
    // The name has to be set first, because the type is looked up below under the name as SetName
    // leaves it.
    SetName(section.GetName());
    m_dataType = defaultType;
    if (typesSection != nullptr) {
        const BmString type = typesSection->GetString(m_name.GetCString());
        // Only the first character of the entry counts as the type; a missing or empty entry keeps
        // the default. The type must be settled before the first AddLine, which builds the ranges
        // with it.
        if (!type.GetIsEmpty()) m_dataType = type.GetCString()[0];
    }
    // Both flags are true when their key name is null or the section has no such key.
    m_caseSensitive = caseKey != nullptr ? section.GetBool(caseKey, true) : true;
    m_secondFlag = flagKey != nullptr ? section.GetBool(flagKey, true) : true;
    RemoveAllLines();
    for (int32_t i = 0; i < section.GetNumKeys(); ++i) {
        // The option keys configure the format; they are no value lines of it.
        if ((caseKey != nullptr && section.FindKey(caseKey) == i) || (flagKey != nullptr && section.FindKey(flagKey) == i)) {
            continue;
        }
        // In the section the key is the value text and the entry is the label: "1-5=low" labels
        // the values from 1 to 5 as low. The index -1 appends, so the lines keep the order of the
        // section, and no display label is set.
        AddLine(section.GetKeyByIndex(i).GetCString(), section.GetValueByIndex(i).GetCString(), -1);
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "BmFormat");
    throw;
}
