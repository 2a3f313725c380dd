// bmAdjGroupLabels: checked access to the split age-group labels.
#include "session/bmAdjGroupLabels.h"

namespace {

// Checks, compares and clears the two label lists, the suffix and the flag. The single-label
// getters and setters test their index against the length of their own list and hand a bad one to
// RaiseIndex before the list is touched. The function try block around them then adds its
// call-path entry and passes the same exception on.
bool SameLabels(const BmVector<BmString>& a, const BmVector<BmString>& b)
{
    if (a.GetNumElements() != b.GetNumElements()) return false;
    for (uint32_t i = 0; i < a.GetNumElements(); ++i)
        if (a.GetElement(i) != b.GetElement(i)) return false;
    return true;
}

[[noreturn]] void RaiseIndex(const char* sWhich, int i, int n, const char* sSource)
{
    // For index 3 in a list of three start labels the text gives 3 both as the index and as the
    // number, since the last valid index is n - 1.
    BmString sMessage;
    sMessage << "The " << sWhich << " Group Label you are trying to access " << i
             << " does not exist.  The number of By-Variables is " << n;
    BmGenerateException(sMessage.GetCString(), sSource);
}

} // namespace

bool bmAdjGroupLabels::operator==(const bmAdjGroupLabels& other) const
{
    return SameLabels(m_vStartLabels, other.m_vStartLabels) && SameLabels(m_vEndLabels, other.m_vEndLabels) &&
           m_sSuffix == other.m_sSuffix && m_bHasLabels == other.m_bHasLabels;
}

void bmAdjGroupLabels::Clear()
{
    m_vStartLabels.RemoveAllElements();
    m_vEndLabels.RemoveAllElements();
    m_sSuffix.Clear();
    m_bHasLabels = false;
}

const char* bmAdjGroupLabels::GetStartGroupLabel(BmString* pOut, int i) const
try {
    const int n = GetNumStartGroupLabels();
    if (i < 0 || i >= n) RaiseIndex("Start", i, n, "GetStartGroupLabel()");
    *pOut = m_vStartLabels.GetElement(static_cast<uint32_t>(i));
    // The pointer is taken from the caller's text, not from the list, so it depends on the life of
    // *pOut.
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetStartGroupLabel(int)", "bmAdjGroupLabels");
    throw;
}

const char* bmAdjGroupLabels::GetEndGroupLabel(BmString* pOut, int i) const
try {
    const int n = GetNumEndGroupLabels();
    if (i < 0 || i >= n) RaiseIndex("End", i, n, "GetEndGroupLabel()");
    *pOut = m_vEndLabels.GetElement(static_cast<uint32_t>(i));
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetEndGroupLabel(int)", "bmAdjGroupLabels");
    throw;
}

void bmAdjGroupLabels::SetStartGroupLabel(int i, const BmString& sLabel)
try {
    const int n = GetNumStartGroupLabels();
    if (i < 0 || i >= n) RaiseIndex("Start", i, n, "SetStartGroupLabel()");
    // Replaces a label that is already in the list. An empty list refuses every index, so labels
    // must first be appended or set as a whole list.
    m_vStartLabels.PutElement(sLabel, static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("SetStartGroupLabel(int)", "bmAdjGroupLabels");
    throw;
}

void bmAdjGroupLabels::SetEndGroupLabel(int i, const BmString& sLabel)
try {
    const int n = GetNumEndGroupLabels();
    if (i < 0 || i >= n) RaiseIndex("End", i, n, "SetEndGroupLabel()");
    m_vEndLabels.PutElement(sLabel, static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("SetEndGroupLabel(int)", "bmAdjGroupLabels");
    throw;
}
