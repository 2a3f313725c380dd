// bmSession: the variable list, by-variables, model roles and the pseudo by-variables of a run.
#include "session/bmSession.h"

// The index i counts from 0, while the by-variable and role lists store positions that count from
// 1, so callers here pass position - 1. The pointer leads to the element inside m_vVariables, not
// to a copy: a change made through it, as in SetBMVarName, changes the session.
bmVariable* bmSession::GetVar(int16_t i)
try {
    if (i >= GetNumVars()) BmException::Generatef("Variable %d does not exist.", "bmSession", static_cast<int>(i));
    return &m_vVariables.GetElement(static_cast<uint32_t>(static_cast<int32_t>(i)));
} catch (BmException& e) {
    // Each level adds its own name and rethrows, so a failure here that was reached through
    // GetByVar or GetBMVar carries both names.
    e.AddCallpath("GetVar", "bmSession");
    throw;
}

const bmVariable* bmSession::GetVar(int16_t i) const
try {
    if (i >= GetNumVars()) BmException::Generatef("Variable %d does not exist.", "bmSession", static_cast<int>(i));
    return &m_vVariables.GetElement(static_cast<uint32_t>(static_cast<int32_t>(i)));
} catch (BmException& e) {
    e.AddCallpath("GetVar", "bmSession");
    throw;
}

// Goes through two lists: i is the rank among the by-variables, and the element found there is a
// position in m_vVariables. With by-variable positions {3, 1}, GetByVar(0) reads 3 and returns
// GetVar(2), the third variable.
bmVariable* bmSession::GetByVar(int16_t i)
try {
    const int32_t n = GetNumByVars();
    if (i < 0 || i >= n)
        BmException::Generatef("Attempt to access By-variable %d of %d.", "bmVariable", static_cast<int>(i), static_cast<int>(n));
    const int iPosition = m_vByVars.GetElement(static_cast<uint32_t>(i));
    return GetVar(static_cast<int16_t>(iPosition - 1));
} catch (BmException& e) {
    e.AddCallpath("GetByVar", "bmSession");
    throw;
}

const bmVariable* bmSession::GetByVar(int16_t i) const
try {
    const int32_t n = GetNumByVars();
    if (i < 0 || i >= n)
        BmException::Generatef("Attempt to access By-variable %d of %d.", "bmVariable", static_cast<int>(i), static_cast<int>(n));
    const int iPosition = m_vByVars.GetElement(static_cast<uint32_t>(i));
    return GetVar(static_cast<int16_t>(iPosition - 1));
} catch (BmException& e) {
    e.AddCallpath("bmVariable *GetByVar()", "bmSession");
    throw;
}

// The session keeps just the position of a by-variable, so duplicates are recognised by position
// alone, before the variable is compared with the list.
void bmSession::AddByVar(const bmVariable& variable)
try {
    for (uint32_t i = 0; i < m_vByVars.GetNumElements(); ++i)
        if (m_vByVars.GetElement(i) == variable.GetPosition())
            BmException::GenerateNotificationf("New Variable \"%s\" is already a by variable.", "bmSession", variable.GetName());
    const int iIndex = variable.GetPosition() - 1;
    if (iIndex >= 0 && iIndex < GetNumVars()) {
        const bmVariable* pExisting = GetVar(static_cast<int16_t>(iIndex));
        // A position in range is not enough: the caller's variable must also equal the one stored
        // there, so a description that doesn't match the session's own variable is not added.
        if (*pExisting == variable) {
            m_vByVars.AddElement(variable.GetPosition());
            return;
        }
    }
    BmException::GenerateNotificationf("Attempt to add a variable that does not already exist in the session.", "bmSession");
} catch (BmException& e) {
    e.AddCallpath("AddByVar(const bmVariable &)", "bmSession");
    throw;
}

// The temporary variable serves just for the comparison in the other overload; its name and format
// are not stored.
void bmSession::AddByVar(const char* sName, int16_t iPosition, const BmFormat* pFormat)
try {
    bmVariable variable(sName, iPosition, pFormat);
    AddByVar(variable);
} catch (BmException& e) {
    e.AddCallpath("AddByVar(const char*, short, const BmFormat*)", "bmSession");
    throw;
}

// Here i is the rank in the by-variable list, not a variable's position. The variable itself stays
// in m_vVariables and keeps its position.
void bmSession::DeleteByVar(int16_t i)
try {
    const int32_t n = GetNumByVars();
    if (i < 0 || i >= n) {
        BmString sMessage;
        sMessage << "The By-Variable you are trying to delete " << static_cast<int>(i)
                 << " does not exist.  The number of By-Variables is " << static_cast<int>(n);
        BmGenerateException(sMessage.GetCString(), "DeleteByVar()");
    }
    m_vByVars.RemoveElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("DeleteByVar()", "bmSession");
    throw;
}

int32_t bmSession::GetBMVarPosition(bmVars eRole) const
{
    // Roles beyond the list (possible only in a damaged block) count as unassigned.
    if (eRole < 0 || static_cast<uint32_t>(eRole) >= m_vBMVarPositions.GetNumElements()) return 0;
    // Counts from 1; 0 means that the role has no variable yet.
    return m_vBMVarPositions.GetElement(static_cast<uint32_t>(eRole));
}

bmVariable* bmSession::GetBMVar(bmVars eRole)
try {
    const int32_t iPosition = GetBMVarPosition(eRole);
    // Zero is tested before the range so that an unassigned role gets its own message. The range
    // test then catches a stored position that the list doesn't reach, such as 7 with 5 variables.
    if (iPosition == 0) BmException::Generatef("BM variable %d not yet defined.", "bmSession", static_cast<int>(eRole));
    if (iPosition < 1 || iPosition > GetNumVars())
        BmException::Generatef("%i is out of bounds in vector of size %d.", "bmSession", static_cast<int>(iPosition),
                               static_cast<int>(GetNumVars()));
    return GetVar(static_cast<int16_t>(iPosition - 1));
} catch (BmException& e) {
    e.AddCallpath("GetBMVar()", "bmSession");
    throw;
}

const bmVariable* bmSession::GetBMVar(bmVars eRole) const
try {
    const int32_t iPosition = GetBMVarPosition(eRole);
    if (iPosition == 0) BmException::Generatef("BM variable %d not yet defined.", "bmSession", static_cast<int>(eRole));
    if (iPosition < 1 || iPosition > GetNumVars())
        BmException::Generatef("%i is out of bounds in vector of size %d.", "bmSession", static_cast<int>(iPosition),
                               static_cast<int>(GetNumVars()));
    return GetVar(static_cast<int16_t>(iPosition - 1));
} catch (BmException& e) {
    e.AddCallpath("GetBMVar()", "bmSession");
    throw;
}

// Positions run from 1 to the number of variables, so the variables must be in the list before
// roles are assigned. Since 0 is refused, a role cannot be set back to unassigned here.
void bmSession::SetBMVarPosition(bmVars eRole, int iPosition)
try {
    const int32_t n = GetNumVars();
    if (iPosition < 1 || iPosition > n)
        BmException::Generatef("%i is out of bounds in vector of size %d.", "bmSession", iPosition, static_cast<int>(n));
    m_vBMVarPositions.PutElement(iPosition, static_cast<uint32_t>(eRole));
} catch (BmException& e) {
    e.AddCallpath("SetBMVarPosition()", "bmSession");
    throw;
}

// Renames the variable in the list, so a by-variable or another role at the same position shows
// the new name too. An unassigned role has position 0 and fails the range test.
void bmSession::SetBMVarName(bmVars eRole, const char* sName)
try {
    const int32_t iPosition = GetBMVarPosition(eRole);
    const int32_t n = GetNumVars();
    if (iPosition < 1 || iPosition > n)
        BmException::Generatef("%i is out of bounds in vector of size %d.", "bmSession", static_cast<int>(iPosition),
                               static_cast<int>(n));
    GetVar(static_cast<int16_t>(iPosition - 1))->SetName(sName);
} catch (BmException& e) {
    e.AddCallpath("SetBMVarName()", "bmSession");
    throw;
}

// Labels are appended to whatever pOut already holds; without a format on the independent variable
// it is left as it was.
void bmSession::GetAAPCRangeValues(BmVector<BmString>* pOut) const
try {
    const bmVariable* pIndependent = GetBMVar(VAR_INDEPENDENT);
    if (!pIndependent->HasFormat()) return;
    const BmFormat* pFormat = pIndependent->GetFormat();
    for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
        // Find gives a negative result when the text is absent, so a label with "not used"
        // anywhere in it is left out.
        BmString sLabel = pFormat->GetLabel(i);
        // Lines marked with DELETE_LINE_FLAG are not offered.
        if (sLabel.Find("not used") < 0) pOut->AddElement(sLabel);
    }
} catch (BmException& e) {
    e.AddCallpath("GetAAPCRangeValues()", "bmSession");
    throw;
}

namespace {

// One line per kind: value text, label, the value parsed as a short with one range
// from the line's number to itself.
void AddPseudoLine(BmFormat& format, int iValue, const char* sLabel)
{
    BmString sValue;
    sValue << iValue;
    format.AddLine(sValue.GetCString(), sLabel, -1);
}

} // namespace

void bmSession::AddByVarDelay()
try {
    BmFormat format;
    format.SetDataType('S');
    AddPseudoLine(format, 0, "Delay");
    AddPseudoLine(format, 1, "Non-Delay");
    // The new variable goes to the end, so its position is the old count plus one: with 5
    // variables it gets 6, and that same 6 is appended to the by-variables and the roles.
    const int32_t iPosition = GetNumVars() + 1;
    // Positions are passed as int16_t, so 32767 is the last usable one. The test comes before the
    // first append, so a refusal leaves all three lists unchanged.
    if (iPosition > INT16_MAX)
        BmException::Generatef("A session cannot hold more than %d variables.", "bmSession", static_cast<int>(INT16_MAX));
    bmVariable variable("Delay and NonDelay", static_cast<int16_t>(iPosition), &format);
    // These three appends belong together: RemoveDelayNonDelayVariable undoes them by taking one
    // element off the end of each list.
    m_vVariables.AddElement(variable);
    m_vByVars.AddElement(iPosition);
    m_vBMVarPositions.AddElement(iPosition);
} catch (BmException& e) {
    e.AddCallpath("AddByVarDelay()", "bmSession");
    throw;
}

void bmSession::AddByVarJump()
try {
    const int32_t iType = GetInt(JUMP_COMP_TYPE);
    // These two types add nothing, and RemoveJumpVariable makes the same test; the two conditions
    // must stay alike.
    if (iType == JUMP_MODEL || iType == JUMP_COMPARABILITY) return;
    BmFormat format;
    format.SetDataType('S');
    // Values are numbered from 0 over the kinds included, so a label's value depends on the type:
    // "Standard" is 1 for types 4 and 5 but 2 for type 6.
    int iValue = 0;
    if (iType == 3 || iType == 4 || iType == 6) AddPseudoLine(format, iValue++, "Jump");
    if (iType == 3 || iType == 5 || iType == 6) AddPseudoLine(format, iValue++, "Comparability");
    if (iType == 4 || iType == 5 || iType == 6) AddPseudoLine(format, iValue++, "Standard");
    const int32_t iPosition = GetNumVars() + 1;
    if (iPosition > INT16_MAX)
        BmException::Generatef("A session cannot hold more than %d variables.", "bmSession", static_cast<int>(INT16_MAX));
    bmVariable variable("Jump, Comparability, Standard", static_cast<int16_t>(iPosition), &format);
    m_vVariables.AddElement(variable);
    m_vByVars.AddElement(iPosition);
    m_vBMVarPositions.AddElement(iPosition);
} catch (BmException& e) {
    e.AddCallpath("AddByVarJump()", "bmSession");
    throw;
}

// Takes the last element of each list without checking what it is, so it must follow a matching
// add with nothing else appended in between. After both a delay and a jump add, two removals
// restore the lists. An empty list is skipped.
void bmSession::RemoveDelayNonDelayVariable()
try {
    if (m_vVariables.GetNumElements() > 0) m_vVariables.RemoveElement(m_vVariables.GetNumElements() - 1);
    if (m_vByVars.GetNumElements() > 0) m_vByVars.RemoveElement(m_vByVars.GetNumElements() - 1);
    if (m_vBMVarPositions.GetNumElements() > 0) m_vBMVarPositions.RemoveElement(m_vBMVarPositions.GetNumElements() - 1);
} catch (BmException& e) {
    e.AddCallpath("RemoveDelayNonDelayVariable()", "bmSession");
    throw;
}

void bmSession::RemoveJumpVariable()
try {
    // The type is read again rather than remembered from AddByVarJump, so it must not change
    // between the two calls: otherwise the added variable would stay behind, or an ordinary last
    // variable would be removed.
    const int32_t iType = GetInt(JUMP_COMP_TYPE);
    if (iType == JUMP_MODEL || iType == JUMP_COMPARABILITY) return;
    RemoveDelayNonDelayVariable();
} catch (BmException& e) {
    e.AddCallpath("RemoveJumpVariable()", "bmSession");
    throw;
}
