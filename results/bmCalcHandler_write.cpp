// bmCalcHandler: construction, set-up and the write protocol of the output file.
#include "results/bmCalcHandler.h"

#include "foundation/BmConvert.h"
#include "foundation/BmProgressTracker.h"
#include "results/bmComparabilityRatioInterval.h"
#include "results/detail/bmBinaryChecks.h"
#include "session/bmSession.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

using bmResultsDetail::CurrentOffset;
using bmResultsDetail::LongCount;

namespace {

// Returns null for a code outside 0 to 5, so the caller can keep its own fallback title.
const char* DependentTypeLabel(int iType)
{
    switch (iType) {
    case 0: return "Count";
    case 1: return "Crude Rate";
    case 2: return "Proportion";
    case 3: return "Percent";
    case 4: return "Age-Adjusted Rate";
    case 5: return "Other";
    default: return nullptr;
    }
}

// time() counts whole seconds, so differences between two calls are whole seconds too.
double Now() { return static_cast<double>(std::time(nullptr)); }

// The variable of a role, or null when the session has none for it (the session's
// own getter refuses an unassigned role).
const bmVariable* RoleVariable(const bmSession& session, bmSession::bmVars eRole)
{
    // Positions count from 1: with 5 variables, 1 to 5 are assigned roles, while 0 or 6 gives null
    // here before the getter is reached.
    const int32_t iPosition = session.GetBMVarPosition(eRole);
    if (iPosition < 1 || iPosition > session.GetNumVars()) return nullptr;
    return session.GetBMVar(eRole);
}

} // namespace

// ---------------------------------------------------------------- construction

bmCalcHandler::bmCalcHandler(const bmSession* pSession)
try {
    if (pSession == nullptr)
        BmException::Generate("Cannot create a bmCalcHandler without a valid session pointer.", "bmCalcHandler");
    // Runs before the inner try so that Free() in its handler finds null file and session pointers
    // rather than indeterminate ones.
    Init();
    // Cleaned up here, in the body: by the time a constructor's function-try-block
    // handler runs, the members are already destroyed and must not be touched.
    try {
        m_pOwnedTracker = std::make_unique<BmBackgroundProgressTracker>();
        m_pTracker = m_pOwnedTracker.get();
        Setup(pSession);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what Setup() or
        // the tracker allocated has to be released here.
        Free();
        throw;
    }
} catch (BmException& e) {
    e.AddCallpath("bmCalcHandler()", "bmCalcHandler");
    throw;
}

// An exception leaving a destructor would end the program; Free() therefore relies on
// freeFileAndSession() swallowing a failing close.
bmCalcHandler::~bmCalcHandler()
{
    ClearCalcDataVector();
    Free();
}

// Meant for a fresh object: the file and session pointers are overwritten without being freed. The
// positions start at -1, which means "not reserved yet"; WriteClusterNumbers() tests for exactly
// that.
void bmCalcHandler::Init()
{
    m_eState = STATE_NEW;
    m_iNumericPos = m_iOffsetTablePos = m_iClusterCountPos = m_iValidFlagsPos = -1;
    m_pFile = nullptr;
    m_pSession = nullptr;
    m_nMaxObs = m_nMinObs = 0;
    m_nRequiredColumns = -1;
    m_vNumeric.RemoveAllElements();
    // The vector must hold all NUM_NUMERIC_DATA slots from the start: later code indexes it
    // directly through begin(), and WriteNumericData() writes every element into a block of that
    // fixed size.
    for (int i = 0; i < NUM_NUMERIC_DATA; ++i) m_vNumeric.AddElement(0.0);
    m_bClustering = false;
}

// Deletes the session and the file and nulls both pointers, so a second call does nothing. The
// file object is deleted even when its close throws.
void bmCalcHandler::freeFileAndSession()
{
    delete m_pSession;
    m_pSession = nullptr;
    if (m_pFile != nullptr) {
        try {
            m_pFile->Close();
        } catch (...) {
            // A failing close of a file being given up must not hide the first error.
        }
        delete m_pFile;
        m_pFile = nullptr;
    }
}

void bmCalcHandler::Free()
{
    freeFileAndSession();
    // Compare before the reset below: only a pointer to the handler's own tracker is about to
    // dangle. A tracker owned by someone else stays in place and is not deleted.
    if (m_pTracker == m_pOwnedTracker.get()) m_pTracker = nullptr;
    m_pOwnedTracker.reset();
}

// Takes a private deep-lived copy of the session, so the handler deletes what it created and the
// caller keeps ownership of the one passed in. Also derives the default axis titles, which
// SetGraphDisplayOptions() replaces as a whole.
void bmCalcHandler::Setup(const bmSession* pSession)
try {
    delete m_pSession;
    // Nulled before the allocation: if the copy throws, Free() would otherwise delete the old
    // session a second time.
    m_pSession = nullptr;
    m_pSession = new bmSession(*pSession);
    // The session copy leaves out the tree selections; the output file keeps them.
    for (int i = 0; i < pSession->GetSelectedNodesVectorSize(); ++i)
        m_pSession->AddSelectedNodesVector(pSession->GetSelectedNodesVector(i));
    // Cached once, because the layout of the offset table, the slots per by-group and the meaning
    // of a validity flag all depend on it. Changing it in the middle of a write would make those
    // disagree.
    m_bClustering = m_pSession->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_CLUSTER;

    const bmVariable* pIndep = RoleVariable(*m_pSession, bmSession::VAR_INDEPENDENT);
    m_GraphOptions.SetString(GraphDisplayOptions::X_AXIS_TITLE,
                             (pIndep != nullptr && *pIndep->GetName() != '\0') ? pIndep->GetName()
                                                                                 : "temp indep var name");
    m_GraphOptions.SetBool(GraphDisplayOptions::X_AXIS_VALUE_LABELS, m_pSession->GetBool(bmSession::USE_DISPLAY_LABELS));
    // This placeholder survives when the type code has no label, or when the response role is
    // unassigned or its variable has an empty name.
    const char* sTitle = "temp response var name";
    if (m_pSession->GetBool(bmSession::DEP_VAR_CALCULATED)) {
        const char* sType = DependentTypeLabel(m_pSession->GetInt(bmSession::DEP_VAR_TYPE));
        if (sType != nullptr) sTitle = sType;
    } else {
        const bmVariable* pResponse = RoleVariable(*m_pSession, bmSession::VAR_RESPONSE);
        if (pResponse != nullptr && *pResponse->GetName() != '\0') sTitle = pResponse->GetName();
    }
    m_GraphOptions.SetString(GraphDisplayOptions::Y_AXIS_TITLE, sTitle);
} catch (BmException& e) {
    e.AddCallpath("Setup()", "bmCalcHandler");
    throw;
}

// ---------------------------------------------------------------- small set-up operations

double bmCalcHandler::GetNumericData(NumericData eSlot) const
try {
    return m_vNumeric.GetElement(static_cast<uint32_t>(eSlot));
} catch (BmException& e) {
    e.AddCallpath("GetNumericData()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::SetNumericData(NumericData eSlot, double d)
try {
    m_vNumeric.PutElement(d, static_cast<uint32_t>(eSlot));
} catch (BmException& e) {
    e.AddCallpath("SetNumericData()", "bmCalcHandler");
    throw;
}

// Opens the output file and starts the write protocol. The state advances only after a successful
// open; on failure the file object is deleted and the state stays STATE_NEW, so the call can be
// repeated with another name.
void bmCalcHandler::SetOutFile(const char* sFileName)
try {
    if (sFileName == nullptr) BmException::Generate("Invalid file name received.", "Error");
    if (m_eState != STATE_NEW)
        BmException::Generate("You cannot call SetOutFile() if the file name is already set.", "Error");
    m_pFile = new BmIO_File();
    try {
        m_pFile->Open(sFileName, BmIO_File::ModeRead | BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
    } catch (...) {
        delete m_pFile;
        m_pFile = nullptr;
        throw;
    }
    m_eState = STATE_FILE_SET;
} catch (BmException& e) {
    e.AddCallpath("SetOutFile()", "bmCalcHandler");
    throw;
}

// Closes the file but keeps the file object and the state, so GetFileName() still passes its
// checks afterwards. Does nothing when no file is set or it is already closed.
void bmCalcHandler::CloseOutFile()
try {
    if (m_pFile != nullptr && m_pFile->GetIsOpen()) m_pFile->Close();
} catch (BmException& e) {
    e.AddCallpath("CloseOutFile()", "bmCalcHandler");
    throw;
}

// The returned pointer belongs to *pOut, not to the handler: it is usable only as long as the
// caller's string lives unchanged. pOut must not be null.
const char* bmCalcHandler::GetFileName(BmString* pOut) const
try {
    if (m_eState == STATE_NEW || m_pFile == nullptr)
        BmException::Generate("You must call SetOutFile() before calling GetFileName().", "State Error");
    *pOut = m_pFile->GetFileName();
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetFileName()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::SetCombos(const bmCombos* pCombos)
try {
    // The comparison relies on the order of the State values. Once the combos are in the file, the
    // size of the offset table is fixed from them, and WriteOffsets() checks its counts against
    // the same object.
    if (m_eState >= STATE_COMBOS_WRITTEN)
        BmException::Generate("You cannot call SetCombos() after the combos have been written to the file",
                              "State Error");
    m_Combos = *pCombos;
} catch (BmException& e) {
    e.AddCallpath("SetCombos()", "bmCalcHandler");
    throw;
}

// The two lengths are not compared here; WriteCombos() refuses to write when they differ. Call
// this before SetupComparisonVector(), which takes the number of flags as the number of by-groups.
void bmCalcHandler::SetValidCohorts(BmVector<bool> vFlags, BmVector<BmString> vLabels)
{
    m_vValidFlags = vFlags;
    m_vValidLabels = vLabels;
}

// Replaces all graph options, including the axis titles set by Setup(). WriteSession() puts them
// in the file, so a later call no longer reaches it.
void bmCalcHandler::SetGraphDisplayOptions(const GraphDisplayOptions* pOptions)
try {
    m_GraphOptions = *pOptions;
    m_GraphOptions.SetUninitializedToDefaults();
} catch (BmException& e) {
    e.AddCallpath("SetGraphDisplayOptions()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::SetOutputDisplayOptions(const OutputDisplayOptions* pOptions)
try {
    m_OutputOptions = *pOptions;
    m_OutputOptions.SetUninitializedToDefault();
} catch (BmException& e) {
    e.AddCallpath("SetOutputDisplayOptions()", "bmCalcHandler");
    throw;
}

// Fills pCombos with the cohorts and their pairwise comparisons, and m_vComparisonLists with one
// entry per by-group. Each entry starts with the by-group itself, followed by triples {self,
// partner, pair index}. With 7 by-groups and k = 3 the pairs are (0,1), (0,2), (1,2), (3,4),
// (3,5), (4,5); by-group 6 is left over and gets only its own entry. Cancelling ends the loops
// without an exception, so the lists may then be partial.
void bmCalcHandler::SetupComparisonVector(int iLastNumByVarCats, bmCombos* pCombos, bool bFine)
try {
    const int k = iLastNumByVarCats;
    if (k < 0)
        BmException::Generatef("The number of categories of the last by-variable is %d; it cannot be negative.",
                               "bmCalcHandler", k);
    const int n = static_cast<int>(m_vValidFlags.GetNumElements());
    m_iLastNumByVarCats = k;
    m_vComparisonLists.RemoveAllElements();
    const bool bCompare =
        m_pSession != nullptr && m_pSession->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    if (bCompare) {
        step(5);
        pCombos->ResetComparisons();
        step(5);
    }
    // Cohort indices are rebuilt in every run, with or without comparisons: first one
    // single-element entry per by-group, then the pairs. Comparisons are reset above only for a
    // pairwise run.
    pCombos->ResetCohortIndices();
    for (int i = 0; i < n && !cancelled(); ++i) {
        BmVector<int> v;
        v.AddElement(i);
        pCombos->AddCohortIndices(v);
    }
    if (bCompare && k > 1) step(5);
    // Pairs exist only when a whole group of k by-groups does: a category count larger
    // than the number of by-groups builds no comparison (and no table of k(k-1)/2 pairs).
    const int64_t nPairs = bCompare && k > 1 && k <= n ? static_cast<int64_t>(k) * (k - 1) / 2 : 0;
    // For n = 7 and k = 3 this is 2 groups of 3 pairs. The product below stays under n(k - 1)/2
    // rounded up, which fits easily in 64 bits, so the limit test itself cannot overflow. One
    // group of 65536 categories gives 2147450880 pairs and passes; 65537 categories give
    // 2147516416 and are refused.
    const int64_t nGroups = nPairs > 0 ? n / k : 0;
    if (nGroups * nPairs > INT32_MAX)
        BmException::Generatef("%d by-groups in groups of %d categories give %lld comparisons, more than the %d that "
                               "an output file can number.",
                               "bmCalcHandler", n, k, static_cast<long long>(nGroups * nPairs),
                               static_cast<int>(INT32_MAX));
    // Pairs (g + a, g + b), a < b, group by group; an incomplete last group gets no
    // comparisons: its cohorts have no full set of partners.
    bool bStop = false;
    // g is 64-bit so that g + k cannot overflow for by-group counts near the int limit. The order
    // of these three loops defines the pair numbers; the closed formula further down must match
    // it.
    for (int64_t g = 0; nPairs > 0 && g + k <= n && !bStop; g += k)
        for (int a = 0; a + 1 < k && !bStop; ++a)
            for (int b = a + 1; b < k; ++b) {
                if (cancelled()) {
                    // break leaves only the innermost loop; the flag stops the two outer ones.
                    bStop = true;
                    break;
                }
                BmVector<int> c;
                c.AddElement(static_cast<int>(g) + a);
                c.AddElement(static_cast<int>(g) + b);
                pCombos->AddComparison(c);
                pCombos->AddCohortIndices(c);
            }
    // Progress interval: one step per s by-groups, never 0, because s is a divisor below. With n =
    // 100 the fine setting gives s = 4 and 25 steps, the coarse one s = 2 and 50 steps.
    const int s = bFine ? (n < 25 ? 1 : n / 25) : (n < 50 ? 1 : n / 50);
    for (int i = 0; i < n && !cancelled(); ++i) {
        BmVector<BmVector<int>> vLists;
        BmVector<int> vSelf;
        vSelf.AddElement(i);
        vLists.AddElement(vSelf);
        // The second test leaves out the incomplete last group: with n = 7 and k = 3, by-group 6
        // gives 6 / 3 = 2, which is not below 2 groups.
        if (nPairs > 0 && i / k < nGroups) {
            const int r = i % k;
            for (int c = 0; c < k; ++c) {
                if (c == r) continue;
                // The index of the pair (a, b) in the group's order (a, then b): the rows
                // before a hold a(2k - a - 1)/2 pairs. Computed, never searched for, so
                // the lists cost what they hold.
                const int64_t a = std::min(r, c);
                const int64_t b = std::max(r, c);
                const int64_t p = a * (2 * static_cast<int64_t>(k) - a - 1) / 2 + (b - a - 1);
                BmVector<int> v;
                v.AddElement(i);
                v.AddElement(i - r + c);
                // The pairs of the earlier groups come first, then the index within the group. For
                // i = 4, k = 3: r = 1, and partner c = 2 gives a = 1, b = 2, p = 1 * (6 - 1 - 1) /
                // 2 + 0 = 2, so the triple is {4, 5, 5}, and pair 5 is (4,5) in the loop above.
                v.AddElement(static_cast<int>((i / k) * nPairs + p));
                vLists.AddElement(v);
            }
        }
        if ((i + 1) % s == 0) step(1);
        m_vComparisonLists.AddElement(vLists);
    }
} catch (BmException& e) {
    e.AddCallpath("SetupComparisonVector()", "bmCalcHandler");
    throw;
}

// ---------------------------------------------------------------- write protocol

void bmCalcHandler::checkNotRead(const char*) const
{
    if (m_eState == STATE_READ)
        BmException::Generate("This output file has already been written. You cannot add to it.", "Error");
}

// Demands the exact state, not a minimum, so a step can be neither skipped nor, once it has
// advanced the state, repeated. The order is SetOutFile(), WriteSession(),
// WriteSpaceForClusterNumbers() when cluster counts are wanted, WriteCombos(), the results and
// cluster counts, WriteOffsets(), WriteNumericData().
void bmCalcHandler::checkState(State eNeeded, const char* sMessage) const
{
    checkNotRead(nullptr);
    if (m_eState != eNeeded) BmException::Generate(sMessage, "State Error");
}

bool bmCalcHandler::isCustomFormatRun() const
{
    return m_pSession != nullptr && m_pSession->GetBool(bmSession::CUSTOM_CLUSTER_FORMATS);
}

// Offset slots reserved per by-group: the clusters, or the custom formats.
int bmCalcHandler::reservedOffsetSlots() const
{
    // Clustering takes precedence when both apply. The 0 of a plain run means that nothing is
    // reserved per by-group, not that no result is allowed; callers test the run type before using
    // it as a limit.
    if (m_bClustering) return m_pSession->GetInt(bmSession::NUM_CLUSTERS);
    if (isCustomFormatRun()) return m_pSession->GetNumAdjustmentFormats();
    return 0;
}

// Changes memory only; the value reaches the file with WriteNumericData(). It depends on
// WriteSession() having stored the creation time.
void bmCalcHandler::updateElapsed() { m_vNumeric.begin()[ELAPSED_SECONDS] = Now() - m_vNumeric.GetElement(CREATION_TIME); }

// Writes the session, a reserved block for the numeric data and the display options. The state
// advances right after the session itself, so if a later write here throws, the call cannot be
// repeated on the same file.
void bmCalcHandler::WriteSession()
try {
    checkState(STATE_FILE_SET, "You must call SetOutFile() before calling WriteSession().");
    m_vNumeric.begin()[CREATION_TIME] = Now();
    m_pSession->Write(m_pFile);
    m_eState = STATE_SESSION_WRITTEN;
    // Remembers where the block starts. The zeros are placeholders with exactly the size
    // WriteNumericData() later overwrites in place: one int and NUM_NUMERIC_DATA doubles.
    m_iNumericPos = CurrentOffset(m_pFile);
    m_pFile->WriteInt(NUM_NUMERIC_DATA);
    for (int i = 0; i < NUM_NUMERIC_DATA; ++i) m_pFile->WriteDouble(0.0);
    m_GraphOptions.Write(m_pFile);
    m_OutputOptions.Write(m_pFile);
    m_pFile->Flush();
} catch (BmException& e) {
    e.AddCallpath("WriteSession()", "bmCalcHandler");
    throw;
}

// Reserves one int for the count plus one per combo, all -1: 6 combos take 7 ints. The size comes
// from m_Combos, so SetCombos() must come first. The state does not change; the stored position is
// what tells WriteClusterNumbers() that the space exists.
void bmCalcHandler::WriteSpaceForClusterNumbers()
try {
    checkState(STATE_SESSION_WRITTEN, "You must call WriteSession() before calling WriteSpaceForClusterNumbers().");
    m_iClusterCountPos = CurrentOffset(m_pFile);
    const int64_t n = static_cast<int64_t>(m_Combos.GetNumComboCompare()) + 1;
    for (int64_t i = 0; i < n; ++i) m_pFile->WriteInt(-1);
    m_pFile->Flush();
} catch (BmException& e) {
    e.AddCallpath("WriteSpaceForClusterNumbers()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::WriteCombos()
try {
    checkState(STATE_SESSION_WRITTEN, "You must call WriteSession() before calling WriteCombos().");
    if (m_vValidLabels.GetNumElements() != m_vValidFlags.GetNumElements())
        BmGenerateExceptionf("Cannot write the output file: %d cohort labels were given for %d validity flags.", "Error",
                             static_cast<int>(m_vValidLabels.GetNumElements()),
                             static_cast<int>(m_vValidFlags.GetNumElements()));
    // Without by-variable combinations there is still one result, so the table never has fewer
    // than one slot per cluster. With 4 clusters, 6 combos give 24 slots and 0 combos give 4. The
    // table size is settled before the first write, so an exception up to here leaves the file as
    // it was.
    const int64_t E = m_Combos.GetNumComboCompare() == 0 ? 1 : m_Combos.GetNumComboCompare();
    const int64_t M = m_bClustering ? m_pSession->GetInt(bmSession::NUM_CLUSTERS) : 0;
    const int32_t iTable = LongCount(m_bClustering ? M * E : E, "size of the offset table");

    m_Combos.Write(m_pFile);
    m_eState = STATE_COMBOS_WRITTEN;
    m_pFile->WriteLong(LongCount(m_vValidFlags.GetNumElements(), "number of cohort validity flags"));
    // WriteOffsets() returns to this position to rewrite the flags, so their number must not
    // change after this point; a longer list would run into the labels that follow.
    m_iValidFlagsPos = CurrentOffset(m_pFile);
    for (bool b : m_vValidFlags) m_pFile->WriteBool(b);
    for (const BmString& s : m_vValidLabels) m_pFile->WriteString(s.GetCString(), true);
    m_pFile->WriteLong(m_iLastNumByVarCats);
    m_iOffsetTablePos = CurrentOffset(m_pFile);
    // Clustered and custom-format tables start with a count, a plain table holds bare offsets.
    // WriteOffsets() chooses by the same condition and must keep doing so. The count written here
    // is the number of reserved slots; there it becomes the number of offsets used.
    if (m_bClustering || isCustomFormatRun()) m_pFile->WriteInt(iTable);
    for (int32_t i = 0; i < iTable; ++i) m_pFile->WriteInt(-1);
    m_pFile->Flush();
} catch (BmException& e) {
    e.AddCallpath("WriteCombos()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::WriteCohortCalcData() { WriteCohortCalcData(&m_Scratch); }

void bmCalcHandler::WriteCohortCalcData(const bmCalcData* pCalcData)
try {
    checkState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteCalcData().");
    // Taken before the write, since the table points at the start of the block. It is stored only
    // after the write, so a block that throws leaves no offset behind.
    const int32_t iOffset = CurrentOffset(m_pFile);
    pCalcData->Write(m_pFile);
    // The number of offsets stored so far is the index of this cohort, so this must run before
    // AddElement(). In a clustered run that number counts cluster slots instead of by-groups and
    // would hit the wrong flag.
    if (!m_bClustering && !pCalcData->GetIsThisAGoodCohort()) markUnusable(m_vCohortOffsets.GetNumElements());
    m_vCohortOffsets.AddElement(iOffset);
    m_pFile->Flush();
    updateElapsed();
} catch (BmException& e) {
    e.AddCallpath("WriteCohortCalcData()", "bmCalcHandler");
    throw;
}

// Writes all results of one by-group and stores an offset for each. The slot limit is checked
// before anything is written, so a refused by-group leaves neither blocks nor offsets.
void bmCalcHandler::WriteCohortCalcData(bmCalcDataHandler* pHandler)
try {
    checkState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteCalcData().");
    const int iSlots = reservedOffsetSlots();
    if ((m_bClustering || isCustomFormatRun()) && pHandler->GetNumCalcData() > iSlots)
        BmGenerateExceptionf("Cannot write the output file: by-group %d has %d results, more than the %d offset slots "
                             "reserved for each by-group.",
                             "Error", pHandler->GetByGroup(), pHandler->GetNumCalcData(), iSlots);
    // Must run before the loop: the current number of offsets is the first slot of this by-group,
    // and the loop increases it.
    markUnusableResults(*pHandler, m_vCohortOffsets.GetNumElements());
    for (int r = 0; r < pHandler->GetNumCalcData(); ++r) {
        const int32_t iOffset = CurrentOffset(m_pFile);
        pHandler->WriteCalcData(r, m_pFile);
        m_vCohortOffsets.AddElement(iOffset);
        m_pFile->Flush();
    }
    // Fills the by-group up to its full share of slots, so that by-group g always starts at g *
    // iSlots. With 4 slots and 3 results, one -1 is added and the next by-group begins at a
    // multiple of 4.
    if (m_bClustering || isCustomFormatRun())
        for (int r = pHandler->GetNumCalcData(); r < iSlots; ++r) m_vCohortOffsets.AddElement(-1);
    updateElapsed();
} catch (BmException& e) {
    e.AddCallpath("WriteCohortCalcData()", "bmCalcHandler");
    throw;
}

// The validity flags come from the data reader before any cohort is fitted. A cohort
// that the run could not fit after all (an engine error, a by-group that failed in its
// preparation) is stored as not good: its flag turns false as well, so that the file
// counts it among the unusable cohorts. The flags go back into their block when the
// offsets are written; the layout of the file does not change.
void bmCalcHandler::markUnusable(int64_t iFlag)
{
    // An index without a flag is ignored, for instance when no validity flags were given.
    if (iFlag >= 0 && iFlag < static_cast<int64_t>(m_vValidFlags.GetNumElements()))
        m_vValidFlags.PutElement(false, static_cast<uint32_t>(iFlag));
}

void bmCalcHandler::markUnusableResults(const bmCalcDataHandler& handler, int64_t iFirstSlot)
{
    const int n = handler.GetNumCalcData();
    if (m_bClustering) {
        // One flag per by-group: unusable when none of its results is good.
        const int iSlots = reservedOffsetSlots();
        // A by-group without any result starts as good and so keeps the flag it had from the data
        // reader.
        bool bAnyGood = n == 0;
        for (int r = 0; r < n; ++r) bAnyGood = bAnyGood || handler.GetCalcData(r)->GetIsThisAGoodCohort();
        // The division turns a slot into a by-group, which works because every by-group is padded
        // to iSlots: first slot 8 with 4 slots is by-group 2. The test also prevents a division by
        // zero.
        if (!bAnyGood && iSlots > 0) markUnusable(iFirstSlot / iSlots);
        return;
    }
    // One flag per result slot (with custom formats, per by-group and format).
    for (int r = 0; r < n; ++r)
        if (!handler.GetCalcData(r)->GetIsThisAGoodCohort()) markUnusable(iFirstSlot + r);
}

void bmCalcHandler::WriteComparisonCalcData() { WriteComparisonCalcData(&m_Scratch); }

// Comparison offsets go into their own list and leave the validity flags alone, because those
// describe cohorts. In a plain run WriteOffsets() puts them after all cohort offsets, whatever
// order the blocks were written in.
void bmCalcHandler::WriteComparisonCalcData(const bmCalcData* pCalcData)
try {
    checkState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteCalcData().");
    const int32_t iOffset = CurrentOffset(m_pFile);
    pCalcData->Write(m_pFile);
    m_vComparisonOffsets.AddElement(iOffset);
    m_pFile->Flush();
    updateElapsed();
} catch (BmException& e) {
    e.AddCallpath("WriteComparisonCalcData()", "bmCalcHandler");
    throw;
}

// Goes back to the reserved block and writes the real count followed by the counts. Places that
// are not needed keep their -1, so a reader has to go by the count. More counts than places are
// refused, since they would overwrite the data behind the block.
void bmCalcHandler::WriteClusterNumbers()
try {
    checkState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteClusterNumbers().");
    if (m_iClusterCountPos < 0)
        BmException::Generate("You must call WriteSpaceForClusterNumbers() before calling WriteClusterNumbers().",
                              "State Error");
    const int iReserved = m_Combos.GetNumComboCompare();
    if (static_cast<int>(m_vClusterCounts.GetNumElements()) > iReserved)
        BmGenerateExceptionf("Cannot write the output file: %d cluster counts do not fit in the %d places reserved for "
                             "them.",
                             "Error", static_cast<int>(m_vClusterCounts.GetNumElements()), iReserved);
    // Result blocks may still follow: the write position goes back to the end.
    const int32_t iEnd = CurrentOffset(m_pFile);
    m_pFile->Seek(m_iClusterCountPos);
    m_pFile->WriteInt(static_cast<int>(m_vClusterCounts.GetNumElements()));
    for (int32_t n : m_vClusterCounts) m_pFile->WriteInt(n);
    m_pFile->Flush();
    m_pFile->Seek(iEnd);
} catch (BmException& e) {
    e.AddCallpath("WriteClusterNumbers()", "bmCalcHandler");
    throw;
}

// Fills the table reserved by WriteCombos() and rewrites the validity flags, which may have turned
// false meanwhile. Call it after the last result: the state it sets makes the result writers
// refuse further blocks.
void bmCalcHandler::WriteOffsets()
try {
    checkState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteOffsets().");
    const int64_t E = m_Combos.GetNumComboCompare();
    const int64_t F = static_cast<int64_t>(m_vCohortOffsets.GetNumElements()) + m_vComparisonOffsets.GetNumElements();
    const int32_t iEnd = CurrentOffset(m_pFile);
    if (m_bClustering || isCustomFormatRun()) {
        const int64_t iReserved =
            m_bClustering ? static_cast<int64_t>(m_pSession->GetInt(bmSession::NUM_CLUSTERS)) * (E == 0 ? 1 : E)
                          : (E == 0 ? 1 : E);
        // Fewer offsets than slots are accepted here, because the count in front tells how many
        // are valid; the rest stay -1.
        if (static_cast<int64_t>(m_vCohortOffsets.GetNumElements()) > iReserved)
            BmGenerateExceptionf("Cannot write the output file: %d result offsets do not fit in the %lld places "
                                 "reserved for them.",
                                 "Error", static_cast<int>(m_vCohortOffsets.GetNumElements()),
                                 static_cast<long long>(iReserved));
        m_pFile->Seek(m_iOffsetTablePos);
        m_pFile->WriteInt(static_cast<int>(m_vCohortOffsets.GetNumElements()));
        for (int32_t o : m_vCohortOffsets) m_pFile->WriteInt(o);
    } else {
        // A plain table has no count, so the offsets must fill it exactly. With E = 13, 7 cohort
        // and 6 comparison offsets pass and 12 in total fail; with E = 0 the single reserved slot
        // needs exactly one offset.
        if (!(F == E || (E == 0 && F == 1)))
            BmException::Generate(
                "Number of by-variable value combinations does not match the number of CalcData Objects.", "Error");
        m_pFile->Seek(m_iOffsetTablePos);
        for (int32_t o : m_vCohortOffsets) m_pFile->WriteInt(o);
        for (int32_t o : m_vComparisonOffsets) m_pFile->WriteInt(o);
    }
    if (m_iValidFlagsPos >= 0) {
        m_pFile->Seek(m_iValidFlagsPos);
        for (bool b : m_vValidFlags) m_pFile->WriteBool(b);
    }
    // Both rewrites moved the position into the middle of the file; it must return to the end so
    // that whatever follows does not overwrite them.
    m_pFile->Seek(iEnd);
    m_eState = STATE_OFFSETS_WRITTEN;
    m_pFile->Flush();
} catch (BmException& e) {
    e.AddCallpath("WriteOffsets()", "bmCalcHandler");
    throw;
}

// Last step of the protocol: replaces the zeros reserved by WriteSession() with the final values,
// including the elapsed time as of the last result written. The block has the same size, so
// nothing behind it moves.
void bmCalcHandler::WriteNumericData()
try {
    checkState(STATE_OFFSETS_WRITTEN, "You must call WriteOffsets() before calling WriteNumericData().");
    double dVersion = 0.0;
    BmConvertValue(&dVersion, FILE_VERSION, false);
    m_vNumeric.begin()[PROGRAM_VERSION] = dVersion;
    const int32_t iEnd = CurrentOffset(m_pFile);
    m_pFile->Seek(m_iNumericPos);
    m_pFile->WriteInt(NUM_NUMERIC_DATA);
    for (double d : m_vNumeric) m_pFile->WriteDouble(d);
    m_pFile->Seek(iEnd);
    m_eState = STATE_NUMERIC_WRITTEN;
    m_pFile->Flush();
} catch (BmException& e) {
    e.AddCallpath("WriteNumericData()", "bmCalcHandler");
    throw;
}

// ---------------------------------------------------------------- comparability ratio

void bmCalcHandler::Calculate_Comparability_Ratio_CI(ColumnVector* pOut) const
try {
    // The calculation is reached through a registered object, so this works only after a
    // registration; without one it throws instead of leaving pOut unfilled. The ratio, its
    // variance and the alpha all come from the handler's own session copy.
    const bmComparabilityRatioInterval* pInterval = bmGetComparabilityRatioInterval();
    if (pInterval == nullptr)
        BmException::Generate("No comparability-ratio interval calculator is registered; the engine registers one "
                              "when it starts.",
                              "bmCalcHandler");
    pInterval->Calculate_Comparability_Ratio_CI(*m_pSession, pOut, m_pSession->GetDouble(bmSession::COMPARABILITY_RATIO),
                                                m_pSession->GetDouble(bmSession::CR_VARIANCE),
                                                m_pSession->GetDouble(bmSession::JUMP_CR_ALPHA));
} catch (BmException& e) {
    e.AddCallpath("Calculate_Comparability_Ratio_CI()", "bmCalcHandler");
    throw;
}
