// The display and export option records: defaults, typed access and the two option blocks of the output file.
#include "results/bmDisplayOptions.h"

#include "results/detail/bmBinaryChecks.h"
#include "session/bmConstantTables.h"
#include "session/bmTools.h"

#include <algorithm>

using bmResultsDetail::CheckStoredCount;

// The leading :: is needed: inside the initializer of a static member the plain name would find
// the member itself, not the global table. Each reference binds to the whole array, so nothing is
// copied and a table of another length does not compile.
const BmString (&GraphDisplayOptions::gvsGraphDisplayOptionsName)[19] = ::gvsGraphDisplayOptionsName;
const BmString (&OutputDisplayOptions::gvsOutputOptionsName)[51] = ::gvsOutputOptionsName;
const BmString (&OutputDisplayOptions::gvsOutputStringName)[4] = ::gvsOutputStringName;
const BmString (&DataExportOptions::gvsExportOptionsName)[16] = ::gvsExportOptionsName;

namespace {

// Indexed by Option, so the order must follow that enum: slot 2 (X_AXIS_STEP) is 1.0, slot 5
// (Y_AXIS_STEP) is 0.1, slot 13 (X_AXIS_LABEL_ANGLE) is 45 and slots 16 to 18 are the font sizes
// 10, 8 and 8.
constexpr double kGraphDefaults[19] = {0, 0, 1.0, 0, 0, 0.1, 0, 0, 0, 0, -1, -1, 0, 45, 0, 0, 10, 8, 8};
// Setting 11 is opaque blue as a signed 32-bit ARGB value (0xFF0000FF).
constexpr double kRegistryDefaults[19] = {0, 1, 6, 1, 1, 1, 2, 2, 1, 0, 0, -16776961, 1, 4, 0, 0, 10, 8, 6};
// Option 44 (the decimal separator) depends on the user's locale and is set apart.
constexpr double kOutputDefaults[51] = {0, 2, 5, 0, 6, 7, 1, 1, 1, 1, 0, 0, 2, 0, 6, 0, 6, 1, 1, 0, 192, 0, 1, 4, 0, 0,
                                        0, 1, 0, 1, 2, 7, 7, 1, 5, 5, 1, 1, 4, 1, 2, 3, 0, 3, 0, 6, 0, 0, 2, 2, 4};
// The OutputOption numbers that GetBool and SetBool accept. A new yes/no option must be added here
// too, or both methods throw for it.
constexpr int kOutputBools[] = {6, 7, 8, 9, 11, 13, 15, 17, 19, 20, 22, 27, 33, 36, 37, 39};

bool IsOutputBool(int i) { return std::find(std::begin(kOutputBools), std::end(kOutputBools), i) != std::end(kOutputBools); }

void Fill(BmVector<double>& v, int n, double d)
{
    // Emptying first makes the result exactly n elements, whatever the vector held before.
    v.RemoveAllElements();
    for (int i = 0; i < n; ++i) v.AddElement(d);
}

// A stored block may not hold more option values than the record has slots.
void CheckOptionCount(BmIO_File* pIO, int16_t n, int iMax, const char* sWhat)
{
    // Both Read methods store through begin()[i] for each i below this count, so the bound must be
    // checked before their loops. With 19 slots a stored count of 20 or -1 throws, while 18 passes
    // and simply fills fewer slots.
    if (n < 0 || n > iMax) {
        const std::string s = BmFormatText("Damaged output file '%s': the %s count %d is outside [0, %d].",
                                           pIO->GetFileName(), sWhat, static_cast<int>(n), iMax);
        throw BmDamagedFileException(s.c_str());
    }
    // The 8 is the size in bytes of one stored double.
    CheckStoredCount(pIO, n, 8, sWhat);
}

} // namespace

// ---------------------------------------------------------------- GraphDisplayOptions

GraphDisplayOptions::GraphDisplayOptions()
try {
    // Every setting first gets the "not set" mark, so that the next call finds all 19 slots open
    // and fills them from kRegistryDefaults.
    Fill(m_vRegOptions, NUM_REGISTRY_OPTIONS, BM_OPTION_NOT_SET);
    SetUninitializedToDefaults();
    // The six entries must exist before the font loop below, which assigns to existing slots and
    // adds none.
    for (int i = 0; i < NUM_STRINGS; ++i) m_vStrings.AddElement(BmString());
    m_vOptions.RemoveAllElements();
    // Graph options never pass through the "not set" mark; they take their defaults directly, and
    // SetUninitializedToDefaults does not touch them.
    for (double d : kGraphDefaults) m_vOptions.AddElement(d);
    // Runs over texts 3 to 5, the three font names. The titles 0 to 2 stay empty.
    for (int i = FONT_TITLE; i <= FONT_LEGEND; ++i)
        if (m_vStrings.GetElement(static_cast<uint32_t>(i)).GetIsEmpty()) m_vStrings.begin()[i] = "Segoe UI";
} catch (BmException& e) {
    // In the handler of a constructor's function try block the members are already destroyed, so
    // only the exception may be used here. The bare throw passes on the same object with the added
    // call path.
    e.AddCallpath("GraphDisplayOptions()", "GraphDisplayOptions");
    throw;
}

// Replaces only the settings that still hold the mark, so values set earlier survive and a second
// call changes nothing. Read does not call it: a mark that comes in from a file stays until this
// method is called.
void GraphDisplayOptions::SetUninitializedToDefaults()
try {
    for (uint32_t i = 0; i < m_vRegOptions.GetNumElements(); ++i) {
        // The exact comparison works because 9999.0 is a whole number that a double holds without
        // rounding. It also means that 9999 cannot serve as a real setting value.
        if (m_vRegOptions.GetElement(i) != BM_OPTION_NOT_SET) continue;
        // Guards the table access below: kRegistryDefaults has entries 0 to 18 only, while the
        // loop runs to the length of the vector.
        if (i >= NUM_REGISTRY_OPTIONS)
            BmException::Generatef("Graph Display Registry Option %d has no initialization value.",
                                   "GraphDisplayOptions", static_cast<int>(i));
        m_vRegOptions.begin()[i] = kRegistryDefaults[i];
    }
} catch (BmException& e) {
    e.AddCallpath("SetUninitializedToDefaults()", "GraphDisplayOptions");
    throw;
}

// Brings the text list to exactly six entries, adding empty texts at the end or dropping surplus
// ones from the end, so the remaining texts keep their index. With four entries, 4 and 5 are added
// empty; the default font name is not put in.
void GraphDisplayOptions::Init()
try {
    while (m_vStrings.GetNumElements() < NUM_STRINGS) m_vStrings.AddElement(BmString());
    while (m_vStrings.GetNumElements() > NUM_STRINGS) m_vStrings.RemoveElement(m_vStrings.GetNumElements() - 1);
} catch (BmException& e) {
    e.AddCallpath("Init()", "GraphDisplayOptions");
    throw;
}

double GraphDisplayOptions::GetDouble(Option eOption) const
try {
    return m_vOptions.GetElement(static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("GetDouble()", "GraphDisplayOptions");
    throw;
}

int GraphDisplayOptions::GetInt(Option eOption) const
try {
    // The cast cuts off the fraction: the default Y_AXIS_STEP of 0.1 comes back as 0. Options with
    // fractions have to be read with GetDouble.
    return static_cast<int>(m_vOptions.GetElement(static_cast<uint32_t>(eOption)));
} catch (BmException& e) {
    e.AddCallpath("GetInt()", "GraphDisplayOptions");
    throw;
}

bool GraphDisplayOptions::GetBool(Option eOption) const
try {
    // All graph options share one vector of doubles, so the type is checked by number: only
    // options 8, 9 and 12 pass, and any other throws before the value is read.
    if (eOption != LOG_Y_AXIS && eOption != Y_AXIS_ZERO && eOption != X_AXIS_VALUE_LABELS)
        BmException::Generatef("Non-Boolean Graph Display Option %d received by function", "GraphDisplayOptions",
                               static_cast<int>(eOption));
    // Only exactly 1.0 counts as true; a slot holding 2 would read as false.
    return m_vOptions.GetElement(static_cast<uint32_t>(eOption)) == 1.0;
} catch (BmException& e) {
    e.AddCallpath("GetBool()", "GraphDisplayOptions");
    throw;
}

void GraphDisplayOptions::SetDouble(Option eOption, double d)
try {
    m_vOptions.PutElement(d, static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetDouble()", "GraphDisplayOptions");
    throw;
}

void GraphDisplayOptions::SetInt(Option eOption, int i)
try {
    // A double holds every 32-bit integer exactly, so GetInt returns the same number that was set
    // here.
    m_vOptions.PutElement(static_cast<double>(i), static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetInt(Option, int)", "GraphDisplayOptions");
    throw;
}

void GraphDisplayOptions::SetBool(Option eOption, bool b)
try {
    if (eOption != LOG_Y_AXIS && eOption != Y_AXIS_ZERO && eOption != X_AXIS_VALUE_LABELS)
        BmException::Generatef("Non-Boolean Graph Display Option %d received by function", "GraphDisplayOptions",
                               static_cast<int>(eOption));
    // Writes exactly 1.0 or 0.0, the form that the comparison in GetBool expects.
    m_vOptions.PutElement(b ? 1.0 : 0.0, static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetBool()", "GraphDisplayOptions");
    throw;
}

int GraphDisplayOptions::GetRegInt(RegistryOption eOption) const
try {
    // Colours pass through here as signed numbers: the default of REG_SINGLE_COLOR, -16776961,
    // fits an int and comes back with all its bits intact.
    return static_cast<int>(m_vRegOptions.GetElement(static_cast<uint32_t>(eOption)));
} catch (BmException& e) {
    e.AddCallpath("GetRegInt()", "GraphDisplayOptions");
    throw;
}

void GraphDisplayOptions::SetRegInt(RegistryOption eOption, int i)
try {
    m_vRegOptions.PutElement(static_cast<double>(i), static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetRegInt(RegistryOption, int)", "GraphDisplayOptions");
    throw;
}

namespace {
// The yes/no settings: REG_SHOW_GRID, REG_SHOW_LEGEND, REG_SHOW_APC_RANGES and
// REG_BENDMARK_LABELS. The numbers are written out, so they must be kept in step with
// RegistryOption.
bool IsRegBool(int i) { return i == 3 || i == 5 || i == 8 || i == 10; }
} // namespace

bool GraphDisplayOptions::GetRegBool(RegistryOption eOption) const
try {
    // Without this check a count or precision that happens to be 1, such as the default
    // REG_SYMBOL, would read as true.
    if (!IsRegBool(eOption))
        BmException::Generatef("Non-Boolean Registered Graph Display Option %d received by function",
                               "GraphDisplayOptions", static_cast<int>(eOption));
    return m_vRegOptions.GetElement(static_cast<uint32_t>(eOption)) == 1.0;
} catch (BmException& e) {
    e.AddCallpath("GetRegBool()", "GraphDisplayOptions");
    throw;
}

void GraphDisplayOptions::SetRegBool(RegistryOption eOption, bool b)
try {
    if (!IsRegBool(eOption))
        BmException::Generatef("Non-Boolean Registered Graph Display Option %d received by function",
                               "GraphDisplayOptions", static_cast<int>(eOption));
    m_vRegOptions.PutElement(b ? 1.0 : 0.0, static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetRegBool()", "GraphDisplayOptions");
    throw;
}

const char* GraphDisplayOptions::GetString(StringOptions eString) const
{
    return m_vStrings.GetElement(static_cast<uint32_t>(eString)).GetCString();
}

void GraphDisplayOptions::SetString(StringOptions eString, BmString sText)
try {
    m_vStrings.PutElement(sText, static_cast<uint32_t>(eString));
} catch (BmException& e) {
    e.AddCallpath("SetString()", "GraphDisplayOptions");
    throw;
}

// Writes three blocks, each led by its count as a short: settings, graph options, texts. Read
// takes them in the same order with nothing to tell them apart, so a change here needs the same
// change there.
void GraphDisplayOptions::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "GraphDisplayOptions");
    pIO->WriteShort(static_cast<int16_t>(m_vRegOptions.GetNumElements()));
    for (double d : m_vRegOptions) pIO->WriteDouble(d);
    pIO->WriteShort(static_cast<int16_t>(m_vOptions.GetNumElements()));
    for (double d : m_vOptions) pIO->WriteDouble(d);
    pIO->WriteShort(static_cast<int16_t>(m_vStrings.GetNumElements()));
    for (const BmString& s : m_vStrings) pIO->WriteCString(s.GetCString());
} catch (BmException& e) {
    e.AddCallpath("Write()", "GraphDisplayOptions");
    throw;
}

// Overwrites the record block by block as it reads. If a later block is damaged and throws, the
// blocks before it have already been replaced, so the record is then a mix of old and new values.
void GraphDisplayOptions::Read(BmIO_File* pIO)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "GraphDisplayOptions");
    const int16_t nReg = pIO->ReadShort();
    CheckOptionCount(pIO, nReg, NUM_REGISTRY_OPTIONS, "graph settings option");
    // A count below 19 leaves the remaining slots as they were, which in a newly built object
    // means their defaults.
    for (int i = 0; i < nReg; ++i) m_vRegOptions.begin()[i] = pIO->ReadDouble();
    const int16_t nOpt = pIO->ReadShort();
    CheckOptionCount(pIO, nOpt, NUM_OPTIONS, "graph option");
    for (int i = 0; i < nOpt; ++i) m_vOptions.begin()[i] = pIO->ReadDouble();
    const int16_t nStr = pIO->ReadShort();
    CheckStoredCount(pIO, nStr, 4, "graph text");
    for (int i = 0; i < nStr; ++i) {
        BmString s;
        pIO->ReadCString(s);
        m_vStrings.PutElement(s, static_cast<uint32_t>(i));
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "GraphDisplayOptions");
    throw;
}

// ---------------------------------------------------------------- OutputDisplayOptions

OutputDisplayOptions::OutputDisplayOptions()
try {
    // The texts must come first: SetUninitializedToDefault, called below, writes into slot
    // STR_END_RANGES and needs it to exist.
    for (int i = 0; i < NUM_OUTPUT_STRINGS; ++i) m_vStrings.AddElement(BmString());
    Fill(m_vOptions, NUM_OUTPUT_OPTIONS, BM_OPTION_NOT_SET);
    SetUninitializedToDefault();
} catch (BmException& e) {
    e.AddCallpath("OutputDisplayOptions()", "OutputDisplayOptions");
    throw;
}

// Fills the slots that still hold the mark and leaves the others alone. Three options need more
// than their table value: the decimal separator, the end ranges and the stored length of the
// end-range text.
void OutputDisplayOptions::SetUninitializedToDefault()
try {
    for (uint32_t i = 0; i < m_vOptions.GetNumElements(); ++i) {
        if (m_vOptions.GetElement(i) != BM_OPTION_NOT_SET) continue;
        if (i >= NUM_OUTPUT_OPTIONS)
            BmException::Generatef("Output Display Option % d has no initialization value.  ", "OutputDisplayOptions",
                                   static_cast<int>(i));
        double d = kOutputDefaults[i];
        // The table value for this option is replaced at run time: 1 when the system separator is
        // a comma, otherwise 0.
        if (i == DECIMAL_SEPARATOR) d = GetSystemDecimalSeparator() == ',' ? 1.0 : 0.0;
        // The text follows its option: it is written only when AAPC_END_RANGES itself was unset,
        // so a text that belongs to an option already set is not overwritten here. The option
        // still takes its number from the table.
        if (i == AAPC_END_RANGES) m_vStrings.begin()[STR_END_RANGES] = "5,10";
        // Computed from the same literal as the text above: "5,10" has four characters, so the
        // option becomes 4. Changing one literal means changing the other.
        if (i == AAPC_STRL_END_RANGES) d = static_cast<double>(BmString("5,10").GetLength());
        m_vOptions.begin()[i] = d;
    }
} catch (BmException& e) {
    e.AddCallpath("SetUninitializedToDefault()", "OutputDisplayOptions");
    throw;
}

int OutputDisplayOptions::GetInt(OutputOption eOption) const
try {
    // Cuts the fraction toward zero, so 2.9 would come back as 2.
    return static_cast<int>(m_vOptions.GetElement(static_cast<uint32_t>(eOption)));
} catch (BmException& e) {
    e.AddCallpath("GetInt()", "OutputDisplayOptions");
    throw;
}

void OutputDisplayOptions::SetInt(OutputOption eOption, int i)
try {
    m_vOptions.PutElement(static_cast<double>(i), static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetInt()", "OutputDisplayOptions");
    throw;
}

double OutputDisplayOptions::GetDouble(OutputOption eOption) const
try {
    return m_vOptions.GetElement(static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("GetDouble()", "OutputDisplayOptions");
    throw;
}

void OutputDisplayOptions::SetDouble(OutputOption eOption, double d)
try {
    m_vOptions.PutElement(d, static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetDouble()", "OutputDisplayOptions");
    throw;
}

bool OutputDisplayOptions::GetBool(OutputOption eOption) const
try {
    // Keeps numeric options out: TREND_APC_PREC has the default 1 and would otherwise pass for
    // true, but 29 is not in kOutputBools and throws.
    if (!IsOutputBool(eOption))
        BmException::Generatef("Non-Boolean Output Display Option %d received by function", "OutputDisplayOptions",
                               static_cast<int>(eOption));
    return m_vOptions.GetElement(static_cast<uint32_t>(eOption)) == 1.0;
} catch (BmException& e) {
    e.AddCallpath("GetBool()", "OutputDisplayOptions");
    throw;
}

void OutputDisplayOptions::SetBool(OutputOption eOption, bool b)
try {
    if (!IsOutputBool(eOption))
        BmException::Generatef("Non-Boolean Output Display Option %d received by function", "OutputDisplayOptions",
                               static_cast<int>(eOption));
    // Stores 1.0 or 0.0, since GetBool takes only exactly 1.0 as true.
    m_vOptions.PutElement(b ? 1.0 : 0.0, static_cast<uint32_t>(eOption));
} catch (BmException& e) {
    e.AddCallpath("SetBool()", "OutputDisplayOptions");
    throw;
}

const char* OutputDisplayOptions::GetString(OutputStrings eString, BmString& sOut) const
try {
    // The text is copied into the caller's string and the returned pointer comes from that copy.
    // It therefore depends on sOut, which must stay alive and unchanged while the pointer is in
    // use.
    sOut = m_vStrings.GetElement(static_cast<uint32_t>(eString));
    return sOut.GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetString()", "OutputDisplayOptions");
    throw;
}

void OutputDisplayOptions::SetString(OutputStrings eString, BmString sText)
try {
    m_vStrings.PutElement(sText, static_cast<uint32_t>(eString));
} catch (BmException& e) {
    e.AddCallpath("SetString()", "OutputDisplayOptions");
    throw;
}

// Options first, then texts, each block after its count. Read relies on this order.
void OutputDisplayOptions::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "OutputDisplayOptions");
    pIO->WriteShort(static_cast<int16_t>(m_vOptions.GetNumElements()));
    for (double d : m_vOptions) pIO->WriteDouble(d);
    pIO->WriteShort(static_cast<int16_t>(m_vStrings.GetNumElements()));
    for (const BmString& s : m_vStrings) pIO->WriteString(s.GetCString(), true);
} catch (BmException& e) {
    e.AddCallpath("Write()", "OutputDisplayOptions");
    throw;
}

void OutputDisplayOptions::Read(BmIO_File* pIO, double dVersion)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "OutputDisplayOptions");
    // The texts are read unless the comparison with 3.1 yields 1. In that case reading ends after
    // the options and the texts in memory keep their values.
    const bool bTexts = CompareVersionNumbers(dVersion, 3.1) != 1;
    const int16_t n = pIO->ReadShort();
    CheckOptionCount(pIO, n, NUM_OUTPUT_OPTIONS, "output display option");
    // Slots past the stored count keep what they held, so a shorter block from a file still leaves
    // a complete record of 51 options.
    for (int i = 0; i < n; ++i) m_vOptions.begin()[i] = pIO->ReadDouble();
    // Must follow the loop, because it copies the value just read. In a file of version 4.8 with
    // TREND_BENDMARK_PREC at 3, TRENDS_APC_RANGE_PREC becomes 3 too, even if the block held
    // another value for it.
    if (dVersion < 4.9) m_vOptions.begin()[TRENDS_APC_RANGE_PREC] = m_vOptions.GetElement(TREND_BENDMARK_PREC);
    if (bTexts) {
        const int16_t nStr = pIO->ReadShort();
        CheckStoredCount(pIO, nStr, 1, "output display text");
        for (int i = 0; i < nStr; ++i) {
            BmString s;
            // Each text ends at its zero character, the counterpart of the terminated form that
            // Write produces.
            pIO->ReadString(s, '\0');
            m_vStrings.PutElement(s, static_cast<uint32_t>(i));
        }
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "OutputDisplayOptions");
    throw;
}

// ---------------------------------------------------------------- DataExportOptions

DataExportOptions::DataExportOptions(Models eModels, LineDelimiter eLineDelimiter, MissingString eMissing,
                                     FieldDelimiter eFieldDelimiter, ByVarFormat eByVarFormat, ExportType eExportType,
                                     GraphExportOptions eGraphs, bool bRemoveBMFlags, bool bRemoveBestModelFlags,
                                     bool bByGroupHeaders, bool bAllModelsSameColumn, bool bIncludeBendmarkEstimates,
                                     bool bHighResolution, int iWidth, int iHeight, bool bExportBadCohorts,
                                     bool bHeaderRow)
    : m_bAllModelsSameColumn(bAllModelsSameColumn), m_bByGroupHeaders(bByGroupHeaders),
      m_bRemoveBestModelFlags(bRemoveBestModelFlags), m_bRemoveBMFlags(bRemoveBMFlags),
      m_bIncludeBendmarkEstimates(bIncludeBendmarkEstimates), m_bExportBadCohorts(bExportBadCohorts),
      m_bHeaderRow(bHeaderRow), m_eModels(eModels), m_eLineDelimiter(eLineDelimiter), m_eMissing(eMissing),
      m_eFieldDelimiter(eFieldDelimiter), m_eGraphs(eGraphs), m_eByVarFormat(eByVarFormat), m_eExportType(eExportType),
      m_bHighResolution(bHighResolution), m_iWidth(iWidth), m_iHeight(iHeight)
{
}

char DataExportOptions::GetFieldDelimeter() const
try {
    switch (m_eFieldDelimiter) {
    case FIELD_TAB: return '\t';
    case FIELD_COMMA: return ',';
    case FIELD_SEMICOLON: return ';';
    }
    // Reached when the field holds a number outside the enum, for example 3 from a cast. Throwing
    // keeps the export from going on with an arbitrary separator.
    BmException::Generate("Unsupported field delimiter.", "DataExportOptions");
} catch (BmException& e) {
    e.AddCallpath("GetFieldDelimeter()", "DataExportOptions");
    throw;
}

// Fills the caller's string and returns that same string, so the call can stand inside a larger
// expression. An unknown delimiter throws and leaves sOut unassigned.
BmString& DataExportOptions::GetLineDelimeter(BmString& sOut) const
try {
    switch (m_eLineDelimiter) {
    case LINE_CRLF: sOut = "\r\n"; return sOut;
    case LINE_LF: sOut = "\n"; return sOut;
    }
    BmException::Generate("Unsupported line delimiter.", "DataExportOptions");
} catch (BmException& e) {
    e.AddCallpath("GetLineDelimeter()", "DataExportOptions");
    throw;
}

// Returns the delimiter by value for callers without a string of their own. Errors come from the
// overload above, which has already added its call path.
BmString DataExportOptions::GetLineDelimeter() const
{
    BmString s;
    GetLineDelimeter(s);
    return s;
}

BmString DataExportOptions::GetMissingString() const
try {
    switch (m_eMissing) {
    // A blank is one space, not an empty text, so the field still has a character in it.
    case MISSING_BLANK: return BmString(" ");
    case MISSING_PERIOD: return BmString(".");
    case MISSING_NA: return BmString("NA");
    }
    // As with the delimiters, a value outside the enum ends in an exception and not in a default
    // text.
    BmException::Generate("Unsupported missing value string.", "DataExportOptions");
} catch (BmException& e) {
    e.AddCallpath("GetMissingString()", "DataExportOptions");
    throw;
}
