// bmAdjGroupLabels: the age-group labels of the adjustment variable split into start, end and a common suffix.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

// Holds start labels, end labels and a common suffix, and leaves it to the caller to keep them
// consistent: adding to one list does not touch the other, so their lengths can differ. Labels are
// first appended or set as whole lists, and can then be read or replaced by index.
class bmAdjGroupLabels {
public:
    bmAdjGroupLabels() = default;
    bmAdjGroupLabels(const bmAdjGroupLabels&) = default;
    bmAdjGroupLabels& operator=(const bmAdjGroupLabels&) = default;

    bool operator==(const bmAdjGroupLabels& other) const;
    bool operator!=(const bmAdjGroupLabels& other) const { return !(*this == other); }

    void Clear();

    void PushBackStartGroupLabel(const BmString& sLabel) { m_vStartLabels.AddElement(sLabel); }
    void PushBackEndGroupLabel(const BmString& sLabel) { m_vEndLabels.AddElement(sLabel); }
    void SetSuffixLabel(const BmString& sSuffix) { m_sSuffix = sSuffix; }
    BmString GetSuffixLabel() const { return m_sSuffix; }
    void SetHasAdjustGroupLabels(bool bHasLabels) { m_bHasLabels = bHasLabels; }
    bool GetHasAdjustGroupLabels() const { return m_bHasLabels; }

    int GetNumStartGroupLabels() const { return static_cast<int>(m_vStartLabels.GetNumElements()); }
    int GetNumEndGroupLabels() const { return static_cast<int>(m_vEndLabels.GetNumElements()); }
    // Label i into the out text; an index outside the list raises the index message.
    const char* GetStartGroupLabel(BmString* pOut, int i) const;
    const char* GetEndGroupLabel(BmString* pOut, int i) const;
    void SetStartGroupLabel(int i, const BmString& sLabel);
    void SetEndGroupLabel(int i, const BmString& sLabel);

    // Returned by value, so a change to the result does not reach this object; SetStartGroupLabels
    // puts a changed list back.
    BmVector<BmString> GetStartGroupLabels() const { return m_vStartLabels; }
    BmVector<BmString> GetEndGroupLabels() const { return m_vEndLabels; }
    void SetStartGroupLabels(const BmVector<BmString>& vLabels) { m_vStartLabels = vLabels; }
    void SetEndGroupLabels(const BmVector<BmString>& vLabels) { m_vEndLabels = vLabels; }

private:
    BmVector<BmString> m_vStartLabels;
    BmVector<BmString> m_vEndLabels;
    BmString m_sSuffix;
    // Set separately from the lists, so labels can be present while this is still false.
    bool m_bHasLabels = false;
};
