// bmClusterFormat: one user-defined grouping of the age groups of one cohort, stored in the session block.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmVector.h"
#include "session/bmSessionParts.h"

#include <cstdint>
#include <string>

namespace bmSessionDetail {
class BlockReader;
}

class bmClusterFormat {
public:
    bmClusterFormat() = default;
    bmClusterFormat(const bmClusterFormat&) = default;
    bmClusterFormat& operator=(const bmClusterFormat&) = default;

    // Cohort -1, empty name, number 0, no formats.
    void Clear();
    // Cohort -1, number 0.
    void ResetCohort();

    int32_t GetCohort() const { return m_iCohort; }
    void SetCohort(int32_t iCohort) { m_iCohort = iCohort; }
    std::string GetName() const { return m_sName; }
    void SetName(const std::string& sName) { m_sName = sName; }
    int32_t GetNumber() const { return m_iNumber; }
    void SetNumber(int32_t iNumber) { m_iNumber = iNumber; }

    void AddFormat(const bmAdjustVarFormat& format) { m_vFormats.AddElement(format); }
    void RemoveFormat(int i) { m_vFormats.RemoveElement(static_cast<uint32_t>(i)); }
    void ClearFormats() { m_vFormats.RemoveAllElements(); }
    int GetNumFormats() const { return static_cast<int>(m_vFormats.GetNumElements()); }
    bmAdjustVarFormat GetFormat(int i) const { return m_vFormats.GetElement(static_cast<uint32_t>(i)); }

    // Index of the first format whose members hold the age group; -1 when none.
    int FindFormatOfMember(int iGroup) const;
    bool HasMember(int iGroup) const { return FindFormatOfMember(iGroup) >= 0; }

    // Compares the formats only (labels and member lists), not cohort, name or number.
    bool operator!=(const bmClusterFormat& other) const;
    bool operator==(const bmClusterFormat& other) const { return !(*this != other); }

    // Orders the formats by their first member, ascending; equal first members keep
    // their order. Every format must have at least one member.
    void SortFormats();

    // int32 cohort, terminated name, int32 number, int32 format count, then per format
    // its three labels (terminated), an int32 member count and the int32 members.
    void Write(BmIO_File* pIO) const;
    void Read(BmIO_File* pIO);
    void Read(bmSessionDetail::BlockReader& reader);

private:
    int32_t m_iCohort = -1;
    BmVector<bmAdjustVarFormat> m_vFormats;
    std::string m_sName;
    int32_t m_iNumber = 0;
};
