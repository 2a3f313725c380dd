// bmVariable: one column of the data file, with its name, 1-based position and optional value-label format.
#pragma once

#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"

#include <cstdint>
#include <memory>

namespace bmSessionDetail {
class BlockReader;
}

class bmVariable {
public:
    bmVariable();
    bmVariable(const char* sName, int16_t iPosition, const BmFormat* pFormat);
    bmVariable(const bmVariable& other);
    ~bmVariable();
    bmVariable& operator=(const bmVariable& other);

    // Equal names (byte-wise), equal positions, and either no formats or equal formats.
    bool operator==(const bmVariable& other) const;
    bool operator!=(const bmVariable& other) const { return !(*this == other); }

    void Init();
    void Clear();
    void Copy(const bmVariable& other);
    void Free();
    void ClearFormat() { Free(); }

    // Keeps a clone of the format; null leaves the variable without one. A format with a
    // label or display label over bmTextLimits::kLabel is refused.
    void SetFormat(const BmFormat* pFormat);
    // "No Format found for variable %s." when there is none. The copies of a variable share
    // one format (a run copies its session several times, and a format of a thousand labels
    // of 60 KB is 60 MB) until one of them asks for it to change it: the mutable form first
    // gives this variable a format of its own. A mutable pointer is for changes made at once,
    // before the variable is copied again.
    const BmFormat* GetFormat() const;
    BmFormat* GetFormat();
    bool HasFormat() const { return m_pFormat != nullptr; }

    const char* GetName() const { return m_sName.GetCString(); }
    // A name over bmTextLimits::kName is refused (also by the constructor and Read).
    void SetName(const char* sName);
    int16_t GetPosition() const { return m_iPosition; }
    void SetPosition(int16_t iPosition) { m_iPosition = iPosition; }

    // The label of a value; with bIndexOnly the format line's index as text.
    const char* GetLabel(int iValue, BmString* pOut, bool bIndexOnly) const;
    const char* GetLabel(int iValue, BmString* pOut) const { return GetLabel(iValue, pOut, false); }
    // The label of format line i.
    const char* GetCompLabel(int iLine, BmString* pOut) const;

    // The variable record of the session block: counted name, short position, bool
    // has-format, then (with a format) the data-type byte (file version 4.32 on) and
    // the format's whole text as a counted text.
    void Read(BmIO_File* pIO, double dFileVersion);
    void Write(BmIO_File* pIO) const;

    // Reading inside a session block that is checked as a whole.
    void Read(bmSessionDetail::BlockReader& reader, double dFileVersion);

private:
    BmString m_sName;
    int16_t m_iPosition = -1;
    std::shared_ptr<BmFormat> m_pFormat;
};

// Sets the lines of a format from its whole text as the session block stores it: one
// line per "\n", each value=label or value=label=display label. A line with more than
// three fields keeps everything after its first "=" as the label, so a label holding
// "=" survives; a label holding "=" with no display label still reads back as a label
// and a display label (the text format cannot tell the two apart).
void bmSetFormatLinesFromText(BmFormat& format, const BmString& sText);
