// bmVariable: copying, labels and the variable record of the session block.
#include "session/bmVariable.h"

#include "foundation/BmStringTokenizer.h"
#include "session/bmTextLimits.h"
#include "session/detail/bmBlockReader.h"

#include <algorithm>
#include <utility>

namespace {

// Keeps a variable's name, position and optional format, and moves them to and from the session
// block. Copies of a variable share one format object until the non-const GetFormat separates
// them, so copying is cheap and changes stay private. Names and format labels are checked against
// their length limits before they are kept, whether they come from a caller or from a file. Write
// and Read must agree on the order of the record, and Read replaces the variable's contents only
// once the whole record has been accepted.
void requireName(const char* sName) { BmRequireTextLength("variable name", sName, bmTextLimits::kName, "bmVariable"); }

// Every label of the format, before the format is kept; `sWhere` follows the field's name
// in the message (the file a format is read from).
void requireFormatLabels(const BmFormat& format, const char* sName, const char* sWhere = "")
{
    for (int32_t i = 0; i < format.GetNumLines(); ++i) {
        const BmFormatLine& line = format.GetLine(i);
        // The label and the display label share one limit, so checking the longer of the two
        // covers both.
        const size_t length = static_cast<size_t>(std::max(line.GetLabel().GetLength(), line.GetDisplayLabel().GetLength()));
        if (length <= bmTextLimits::kLabel) continue;
        BmString sField;
        // Lines are counted from 1 in the message, though the index starts at 0.
        sField.printf("label of line %d of the format of variable \"%s\"%s", static_cast<int>(i + 1), sName, sWhere);
        BmRequireTextLength(sField.GetCString(), length, bmTextLimits::kLabel, "bmVariable");
    }
}

} // namespace

bmVariable::bmVariable()
try {
    Init();
} catch (BmException& e) {
    e.AddCallpath("Default Constructor", "bmVariable");
    throw;
}

bmVariable::bmVariable(const char* sName, int16_t iPosition, const BmFormat* pFormat)
try {
    Init();
    requireName(sName);
    m_sName = sName;
    m_iPosition = iPosition;
    // The name is set before the format, because SetFormat puts it into the message about a label
    // that is too long.
    SetFormat(pFormat);
} catch (BmException& e) {
    e.AddCallpath("Constructor(name, pos, format)", "bmVariable");
    throw;
}

bmVariable::bmVariable(const bmVariable& other)
try {
    Init();
    Copy(other);
} catch (BmException& e) {
    e.AddCallpath("Copy Constructor", "bmVariable");
    throw;
}

bmVariable::~bmVariable() { Free(); }

bmVariable& bmVariable::operator=(const bmVariable& other)
try {
    if (this != &other) Copy(other);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("operator=", "bmVariable");
    throw;
}

bool bmVariable::operator==(const bmVariable& other) const
{
    if (m_sName != other.m_sName || m_iPosition != other.m_iPosition) return false;
    // Formats are compared by content, so a variable equals one that holds its own clone of the
    // same format. A variable with a format never equals one without.
    if (!m_pFormat && !other.m_pFormat) return true;
    if (!m_pFormat || !other.m_pFormat) return false;
    return *m_pFormat == *other.m_pFormat;
}

void bmVariable::Init()
{
    m_sName.Clear();
    // -1 marks a variable that has not been given a position.
    m_iPosition = -1;
    m_pFormat.reset();
}

void bmVariable::Clear()
try {
    Free();
    Init();
} catch (BmException& e) {
    e.AddCallpath("Clear", "bmVariable");
    throw;
}

// Takes a share in the other variable's format instead of cloning it; the clone is put off until
// one of them asks for a format it may change.
void bmVariable::Copy(const bmVariable& other)
try {
    // Copy into locals first, so that a failing copy leaves this variable whole.
    std::shared_ptr<BmFormat> pFormat = other.m_pFormat;
    BmString sName = other.m_sName;
    Clear();
    m_sName = sName;
    m_iPosition = other.m_iPosition;
    m_pFormat = std::move(pFormat);
} catch (BmException& e) {
    e.AddCallpath("Copy", "bmVariable");
    throw;
}

// Gives up only this variable's share; the format lives on while another copy holds it.
void bmVariable::Free() { m_pFormat.reset(); }

void bmVariable::SetName(const char* sName)
try {
    // The check comes first, so a refused name leaves the old one in place.
    requireName(sName);
    m_sName = sName;
} catch (BmException& e) {
    e.AddCallpath("SetName", "bmVariable");
    throw;
}

void bmVariable::SetFormat(const BmFormat* pFormat)
try {
    if (pFormat != nullptr) requireFormatLabels(*pFormat, m_sName.GetCString());
    // The variable keeps its own clone and the caller's object stays the caller's. The clone is
    // made before the old format is released, so even this variable's present format can be passed
    // in. A null pointer removes the format.
    std::shared_ptr<BmFormat> pNew(pFormat ? pFormat->Clone() : nullptr);
    m_pFormat = std::move(pNew);
} catch (BmException& e) {
    e.AddCallpath("SetFormat", "bmVariable");
    throw;
}

const BmFormat* bmVariable::GetFormat() const
try {
    // A missing format is an error here, not a null result. The pointer returned still belongs to
    // the variable and must not be deleted.
    if (!m_pFormat) BmException::Generatef("No Format found for variable %s.", "bmVariable", m_sName.GetCString());
    return m_pFormat.get();
} catch (BmException& e) {
    e.AddCallpath("GetFormat()", "bmVariable");
    throw;
}

// Hands out a format that may be changed. After B is copied from A, the use count is 2: A's first
// call clones the format for A, and B keeps the old one. Ask again after each copy of the
// variable, because a pointer obtained earlier would change the format that both then share.
BmFormat* bmVariable::GetFormat()
try {
    if (!m_pFormat) BmException::Generatef("No Format found for variable %s.", "bmVariable", m_sName.GetCString());
    // A format another copy still reads is copied before this one may change it.
    if (m_pFormat.use_count() > 1) m_pFormat.reset(m_pFormat->Clone());
    return m_pFormat.get();
} catch (BmException& e) {
    e.AddCallpath("GetFormat()", "bmVariable");
    throw;
}

const char* bmVariable::GetLabel(int iValue, BmString* pOut, bool bIndexOnly) const
try {
    if (!m_pFormat)
        BmException::Generatef("Requesting label for value %d of variable %s which has no format.", "bmVariable",
                               iValue, m_sName.GetCString());
    int32_t iLine = 0;
    // For data type 'A' the caller's value already is the line index. For other types it is turned
    // into text and looked up among the format's values.
    if (m_pFormat->GetDataType() == 'A') {
        iLine = iValue;
    } else {
        BmString sValue;
        sValue << iValue;
        iLine = m_pFormat->GetIndexFromValue(sValue.GetCString(), true, true);
    }
    // In this mode the text is the line index itself, written before the range check below. In
    // both modes the returned pointer leads into *pOut, so it is valid only until that string
    // changes or ends.
    if (bIndexOnly) {
        *pOut = BmString();
        *pOut << iLine;
        return pOut->GetCString();
    }
    const int32_t iNumLines = m_pFormat->GetNumLines();
    if (iLine < 0 || iLine >= iNumLines)
        BmException::Generatef("Requesting line %d of format for variable %s which has only %d lines.", "bmVariable",
                               static_cast<int>(iLine), m_sName.GetCString(), static_cast<int>(iNumLines));
    *pOut = m_pFormat->GetLabel(iLine);
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetLabel", "bmVariable");
    throw;
}

// Takes a line index whatever the data type, without the value look-up that GetLabel makes.
const char* bmVariable::GetCompLabel(int iLine, BmString* pOut) const
try {
    if (!m_pFormat)
        BmException::Generatef("Requesting label for value %d of variable %s which has no format.", "bmVariable", iLine,
                               m_sName.GetCString());
    // Read through a const format: a mutable line reference would stop its fast look-ups.
    *pOut = std::as_const(*m_pFormat).GetLine(iLine).GetLabel();
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetCompLabel", "bmVariable");
    throw;
}

void bmVariable::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmVariable");
    // The order is name, position, format flag, then data type and format text only when the flag
    // is set. A change here needs the same change in Read, with a version test for older blocks.
    pIO->WriteCString(m_sName.GetCString());
    pIO->WriteShort(m_iPosition);
    pIO->WriteBool(m_pFormat != nullptr);
    if (m_pFormat) {
        pIO->WriteChar(m_pFormat->GetDataType());
        BmString sWhole;
        m_pFormat->GetWholeFormat(sWhole);
        pIO->WriteCString(sWhole.GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("Write", "bmVariable");
    throw;
}

void bmVariable::Read(BmIO_File* pIO, double dFileVersion)
{
    // The checked form adds the call-path entry.
    bmSessionDetail::BlockReader reader(pIO);
    Read(reader, dFileVersion);
}

// Everything is read into locals and checked there, so an exception on the way leaves the variable
// as it was.
void bmVariable::Read(bmSessionDetail::BlockReader& reader, double dFileVersion)
try {
    BmString sName = reader.CountedText("a variable name", "variable name", bmTextLimits::kName);
    const int16_t iPosition = reader.Short("a variable position");
    const bool bHasFormat = reader.Bool("a variable record");
    std::unique_ptr<BmFormat> pFormat;
    if (bHasFormat) {
        pFormat = std::make_unique<BmFormat>();
        // Blocks before 4.32 hold no type character. Reading one from them would take the first
        // byte of the format text, so their formats count as 'N'.
        char cType = 'N';
        if (dFileVersion >= 4.32) cType = reader.Char("a variable format");
        if (cType != 'A' && cType != 'S' && cType != 'U' && cType != 'I' && cType != 'W' && cType != 'N') {
            BmString sDetail;
            sDetail.printf("the format of variable \"%s\" has the unknown data type %d", sName.GetCString(),
                           static_cast<int>(static_cast<unsigned char>(cType)));
            reader.Damaged(sDetail.GetCString());
        }
        pFormat->SetDataType(cType);
        BmString sField;
        // Built before the text is read, so that a message about the format text can name the
        // variable it belongs to.
        sField.printf("format text of variable \"%s\"", sName.GetCString());
        BmString sText = reader.CountedText("a variable format", sField.GetCString(), bmTextLimits::kFormatText);
        // Blocks older than 4.8 ended a line without a display label with "=".
        if (dFileVersion < 4.8) sText.Replace("=\n", "\n", true);
        // An empty text leaves a format without lines, which is still different from having no
        // format.
        if (!sText.GetIsEmpty()) bmSetFormatLinesFromText(*pFormat, sText);
        BmString sWhere;
        // The file name may be null, and printf must not be given a null for %s.
        sWhere.printf(" in \"%s\"", reader.GetFile()->GetFileName() ? reader.GetFile()->GetFileName() : "");
        requireFormatLabels(*pFormat, sName.GetCString(), sWhere.GetCString());
    }
    Clear();
    m_sName = sName;
    m_iPosition = iPosition;
    // The shared pointer takes over from the unique one; this variable is the format's only holder
    // until it is copied.
    m_pFormat = std::move(pFormat);
} catch (BmException& e) {
    e.AddCallpath("Read", "bmVariable");
    throw;
}

void bmSetFormatLinesFromText(BmFormat& format, const BmString& sText)
try {
    // The new lines replace the old ones; they are not appended to them.
    format.RemoveAllLines();
    int32_t iStart = 0;
    const int32_t iLength = sText.GetLength();
    while (iStart < iLength) {
        int32_t iEnd = sText.Find("\n", static_cast<uint32_t>(iStart));
        // The last line needs no line break after it and then runs to the end of the text.
        if (iEnd < 0) iEnd = iLength;
        BmString sLine = sText.GetSubstring(static_cast<uint32_t>(iStart), iEnd - iStart);
        // Moves past the line break before the blank-line test, so that `continue` cannot repeat
        // the same line.
        iStart = iEnd + 1;
        sLine.Deblank();
        // Blank lines carry nothing, as in a whole format text read elsewhere.
        if (sLine.GetIsEmpty()) continue;
        BmStringTokenizer tokenizer(sLine.GetCString(), "=");
        // The fields only decide the last argument of AddLine, which receives the line whole.
        // "1=Low" has two fields and passes true; a line with three "=" between texts has four and
        // passes false.
        const uint32_t iFields = tokenizer.GetNumTokens();
        format.AddLine(sLine.GetCString(), -1, iFields <= 3);
    }
} catch (BmException& e) {
    e.AddCallpath("bmSetFormatLinesFromText()", "bmVariable");
    throw;
}
