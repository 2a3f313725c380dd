// bmAAPCRanges: comparison and the AAPC-range record of the session block.
#include "session/bmAAPCRanges.h"

#include "session/detail/bmBlockReader.h"

namespace {

// Compares, writes and reads one record made of a flag and three lists. Write and the BlockReader
// form of Read walk the fields in the same order: flag, last-observation list, range starts, range
// ends. A change to one needs the same change in the other, since a list is found only by the
// count in front of it. The Read that takes a file wraps it in a BlockReader and adds the
// call-path entry around the other Read.
template <class T>
bool SameElements(const BmVector<T>& a, const BmVector<T>& b)
{
    if (a.GetNumElements() != b.GetNumElements()) return false;
    // A NaN does not equal itself, so a list of doubles that holds one differs even from its own
    // copy.
    for (uint32_t i = 0; i < a.GetNumElements(); ++i)
        if (!(a.GetElement(i) == b.GetElement(i))) return false;
    return true;
}

} // namespace

bool bmAAPCRanges::operator==(const bmAAPCRanges& other) const
{
    return m_bFullRange == other.m_bFullRange && SameElements(m_vLastObs, other.m_vLastObs) &&
           SameElements(m_vStartRange, other.m_vStartRange) && SameElements(m_vEndRange, other.m_vEndRange);
}

void bmAAPCRanges::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmAAPCRanges");
    pIO->WriteShort(static_cast<int16_t>(m_bFullRange ? 1 : 0));
    pIO->WriteLong(static_cast<int32_t>(m_vLastObs.GetNumElements()));
    for (uint32_t i = 0; i < m_vLastObs.GetNumElements(); ++i) pIO->WriteLong(m_vLastObs.GetElement(i));
    pIO->WriteLong(static_cast<int32_t>(m_vStartRange.GetNumElements()));
    for (uint32_t i = 0; i < m_vStartRange.GetNumElements(); ++i) pIO->WriteDouble(m_vStartRange.GetElement(i));
    pIO->WriteLong(static_cast<int32_t>(m_vEndRange.GetNumElements()));
    for (uint32_t i = 0; i < m_vEndRange.GetNumElements(); ++i) pIO->WriteDouble(m_vEndRange.GetElement(i));
} catch (BmException& e) {
    e.AddCallpath("Write(BmIO_File *pIO)", "bmAAPCRanges");
    throw;
}

void bmAAPCRanges::Read(BmIO_File* pIO)
try {
    bmSessionDetail::BlockReader reader(pIO);
    Read(reader);
} catch (BmException& e) {
    e.AddCallpath("Read(BmIO_File *pIO)", "bmAAPCRanges");
    throw;
}

void bmAAPCRanges::Read(bmSessionDetail::BlockReader& reader)
{
    m_bFullRange = reader.Short("the AAPC ranges") != 0;
    m_vLastObs.RemoveAllElements();
    int32_t n = reader.Int("the AAPC ranges");
    reader.CheckCount(n, 4, "AAPC last-observation ranges");
    for (int32_t i = 0; i < n; ++i) m_vLastObs.AddElement(reader.Int("the AAPC ranges"));
    m_vStartRange.RemoveAllElements();
    n = reader.Int("the AAPC ranges");
    // Eight is the size in bytes of a stored double; the int32 list above passes 4.
    reader.CheckCount(n, 8, "AAPC range starts");
    for (int32_t i = 0; i < n; ++i) m_vStartRange.AddElement(reader.Double("the AAPC ranges"));
    m_vEndRange.RemoveAllElements();
    // The ends carry a count of their own, so nothing here makes starts and ends equally long.
    n = reader.Int("the AAPC ranges");
    reader.CheckCount(n, 8, "AAPC range ends");
    for (int32_t i = 0; i < n; ++i) m_vEndRange.AddElement(reader.Double("the AAPC ranges"));
}
