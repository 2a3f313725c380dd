// bmAAPCRanges: the AAPC ranges chosen for a session (full range, last-N observations, start-end ranges).
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmVector.h"

#include <cstdint>

namespace bmSessionDetail {
class BlockReader;
}

class bmAAPCRanges {
public:
    bmAAPCRanges() = default;
    bmAAPCRanges(const bmAAPCRanges&) = default;
    bmAAPCRanges& operator=(const bmAAPCRanges&) = default;

    bool operator==(const bmAAPCRanges& other) const;
    bool operator!=(const bmAAPCRanges& other) const { return !(*this == other); }

    bool GetFullRange() const { return m_bFullRange; }
    void SetFullRange(bool bFullRange) { m_bFullRange = bFullRange; }
    BmVector<int32_t> GetLastObsVector() const { return m_vLastObs; }
    void SetLastObsVector(const BmVector<int32_t>& vLastObs) { m_vLastObs = vLastObs; }
    BmVector<double> GetStartRangeVector() const { return m_vStartRange; }
    BmVector<double> GetEndRangeVector() const { return m_vEndRange; }
    void SetStartRange(const BmVector<double>& vStart) { m_vStartRange = vStart; }
    void SetEndRange(const BmVector<double>& vEnd) { m_vEndRange = vEnd; }

    // The record of the session block: the flag as a short (0 or 1; any non-zero value
    // reads true), then each list as an int32 count and its elements.
    void Read(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;
    void Read(bmSessionDetail::BlockReader& reader);

private:
    bool m_bFullRange = false;
    BmVector<int32_t> m_vLastObs;
    BmVector<double> m_vStartRange;
    BmVector<double> m_vEndRange;
};
