// Lines of a data file as an editor counts them: the first line is 1, the header and blank lines included.
#pragma once

#include "foundation/BmLineReader.h"
#include "foundation/BmString.h"

#include <cstdint>

namespace bmDataInputDetail {

// Reads the next line and counts it in iLine; false at the end of the file (iLine unchanged).
inline bool ReadCountedLine(BmLineReader& reader, BmString& sLine, int64_t& iLine)
{
    if (!reader.ReadLine(sLine)) return false;
    ++iLine;
    return true;
}

// " on line <n>", or nothing when the line is not known (0 or less).
inline BmString OnLineText(int64_t iLine)
{
    BmString s;
    if (iLine > 0) s << " on line " << static_cast<long long>(iLine);
    return s;
}

} // namespace bmDataInputDetail
