// bmCalcHandler: reading an output file of any version, serving its results, and rewriting it safely.
#include "results/bmCalcHandler.h"

#include "foundation/BmConvert.h"
#include "results/bmResultStream.h"
#include "results/detail/bmBinaryChecks.h"
#include "session/bmSession.h"
#include "session/bmTools.h"

#include <algorithm>
#include <cmath>
#include <vector>

using bmResultsDetail::CheckStoredCount;
using bmResultsDetail::CurrentOffset;

namespace {

// A result record of a file up to version 3.3 holds at least three shorts.
constexpr int64_t kMinOldRecordBytes = 3 * 2;

// i is the index asked for and n the number of elements, so the caller passes the same bound it
// tested. The function does not return, which lets callers use the index straight after the check.
[[noreturn]] void AccessError(int i, int n, const char* sSource)
{
    BmException::Generatef("Attempt to access element %d in vector of size %d.", sSource, i, n);
}

// sWhat is already formatted text and goes in as a %s argument, so a percent sign inside it is
// printed as it stands. The separate exception type keeps a damaged file apart from a wrong index
// or a wrong state.
[[noreturn]] void Damaged(const char* sFile, const std::string& sWhat)
{
    const std::string s = BmFormatText("Damaged output file '%s': %s", sFile, sWhat.c_str());
    throw BmDamagedFileException(s.c_str());
}

} // namespace

bmCalcHandler::bmCalcHandler(const char* sFileName, BmProgressInterface* pTracker)
try {
    Init();
    // The name is tested before the tracker is stored or anything is opened, so a bad name leaves
    // nothing for the inner handler to release.
    if (sFileName == nullptr || !BmIO_FileExists(sFileName))
        BmException::Generate("Invalid file name passed to constructor.", "bmCalcHandler");
    m_pTracker = pTracker;
    // Cleaned up here, in the body: by the time a constructor's function-try-block
    // handler runs, the members are already destroyed and must not be touched.
    try {
        // SetDefaultYAxisTitle needs the session and the graph options that Read fills, so it has
        // to come second.
        Read(sFileName, false);
        SetDefaultYAxisTitle();
    } catch (...) {
        ClearCalcDataVector();
        Free();
        throw;
    }
} catch (BmException& e) {
    e.AddCallpath("bmCalcHandler()", "bmCalcHandler");
    throw;
}

// Brings the handler back to an empty state so that Read can be called again on the same object,
// as ReWrite does. Pointers and references handed out earlier, to cached records or comparison
// lists, must not be used afterwards.
void bmCalcHandler::Reset()
{
    ClearCalcDataVector();
    // readBlock asks an attached stream before it goes to the file, so a stream left from the
    // previous file would be asked for entries of the next one.
    m_pStream = nullptr;
    m_iStreamReader = -1;
    // The tracker is kept across a reset: Read runs with the tracker already set.
    freeFileAndSession();
    Init();
    m_Scratch.Reset();
    m_Combos = bmCombos();
    m_vComparisonLists.RemoveAllElements();
    m_vValidFlags.RemoveAllElements();
    m_vValidLabels.RemoveAllElements();
    m_vCohortOffsets.RemoveAllElements();
    m_vComparisonOffsets.RemoveAllElements();
    m_vClusterCounts.RemoveAllElements();
    m_vStoredOffsetTable.RemoveAllElements();
    m_vStoredFlags.RemoveAllElements();
    m_vStoredLabels.RemoveAllElements();
    m_GraphOptions = GraphDisplayOptions();
    m_OutputOptions = OutputDisplayOptions();
}

void bmCalcHandler::ReadNumericData(BmIO_File* pIO)
try {
    const int32_t n = pIO->ReadInt();
    // The loop below writes into m_vNumeric in place without growing it, so n must not exceed its
    // NUM_NUMERIC_DATA slots. A shorter block is accepted, and the slots from n on keep what they
    // held.
    if (n < 0 || n > NUM_NUMERIC_DATA)
        Damaged(pIO->GetFileName(), BmFormatText("its numeric block holds %d values; it must hold 0 to %d.",
                                                 static_cast<int>(n), static_cast<int>(NUM_NUMERIC_DATA)));
    for (int32_t i = 0; i < n; ++i) m_vNumeric.begin()[i] = pIO->ReadDouble();
} catch (BmException& e) {
    e.AddCallpath("ReadNumericData()", "bmCalcHandler");
    throw;
}

// The stored category count of the last by-variable sets how many comparisons a
// pairwise file's reader builds: floor(n/k) groups of k(k-1)/2 pairs. A valid file
// stores exactly those comparisons in its combinations record, so a count asking for
// more is damage (a count above the number of by-groups builds none and stays valid).
void bmCalcHandler::checkCategoryCount(int32_t k, int iStoredComparisons) const
try {
    const char* sFile = m_pFile->GetFileName();
    if (k < 0)
        Damaged(sFile, BmFormatText("the number of categories of the last by-variable is %d; it cannot be negative.",
                                    static_cast<int>(k)));
    // Only a pairwise run derives comparisons from the category count, and fewer than two
    // categories form no pair. In both cases there is nothing to compare with the stored number.
    const bool bCompare = m_pSession->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    if (!bCompare || k < 2) return;
    const int64_t n = m_vValidFlags.GetNumElements();
    // With 14 by-groups and 4 categories, 14 / 4 gives 3 whole groups of 4 * 3 / 2 = 6 pairs, so
    // 18 comparisons are needed. The work is done in 64 bits because k comes from the file and k *
    // (k - 1) can overflow 32 bits.
    const int64_t iNeeded = (n / k) * (static_cast<int64_t>(k) * (k - 1) / 2);
    if (iNeeded > iStoredComparisons)
        Damaged(sFile, BmFormatText("%d categories of the last by-variable over %lld by-groups call for %lld "
                                    "comparisons, but the file stores %d.",
                                    static_cast<int>(k), static_cast<long long>(n), static_cast<long long>(iNeeded),
                                    iStoredComparisons));
} catch (BmException& e) {
    e.AddCallpath("checkCategoryCount()", "bmCalcHandler");
    throw;
}

bool bmCalcHandler::VersionIsTooOld() const
{
    double dLimit = 0.0;
    BmConvertValue(&dLimit, "3.001", false);
    // CompareVersionNumbers returns 1 when its first argument is the older version, the opposite
    // sign to strcmp. Read relies on the same convention when it tests for -1 to find files above
    // 3.3.
    return CompareVersionNumbers(m_vNumeric.GetElement(PROGRAM_VERSION), dLimit) == 1;
}

// Chooses between the version in the numeric block and the one in the session. The session's
// version counts only when the block carries the current FILE_VERSION and the session's is
// positive and lower; in the other cases the stored number is returned.
double bmCalcHandler::GetComputingVersion() const
try {
    const double dStored = m_vNumeric.GetElement(PROGRAM_VERSION);
    double dCurrent = 0.0;
    BmConvertValue(&dCurrent, FILE_VERSION, false);
    // The versions are doubles converted from text, so they are compared with a small tolerance
    // instead of for equality.
    if (std::fabs(dStored - dCurrent) > 1e-9) return dStored;
    const double dSession = m_pSession == nullptr ? 0.0 : m_pSession->GetProgramVersAsDouble();
    return dSession > 0.0 && dSession < dStored ? dSession : dStored;
} catch (BmException& e) {
    e.AddCallpath("GetComputingVersion()", "bmCalcHandler");
    throw;
}

std::unique_ptr<bmCalcHandler> bmCalcHandler::OpenSecondReader() const
try {
    // A handler that is writing, or that has read nothing, has no finished offsets or session to
    // copy.
    if (m_eState != STATE_READ || m_pFile == nullptr || m_pSession == nullptr)
        BmException::Generate("Only a handler that has read a file can open a second reader of it.", "State Error");
    // Reading the head again would parse the session (the formats of every by-variable
    // value) once per reader, one reader after another; the state is taken as it stands.
    std::unique_ptr<bmCalcHandler> p(new bmCalcHandler(SecondReader{}));
    // Each reader needs a file handle of its own: readBlock seeks and then reads, and two readers
    // on one handle would move each other's position.
    p->m_pFile = new BmIO_File();
    p->m_pFile->Open(m_pFile->GetFileName(), BmIO_File::ModeRead);
    p->m_eState = STATE_READ;
    p->m_iFileSize = m_iFileSize;
    // The session is copied, not shared, so each handler keeps its own and either can be reset or
    // destroyed first. The cached records, the attached stream and the tracker are not carried
    // over here.
    p->m_pSession = new bmSession(*m_pSession);
    p->m_bClustering = m_bClustering;
    p->m_GraphOptions = m_GraphOptions;
    p->m_OutputOptions = m_OutputOptions;
    p->m_Combos = m_Combos;
    p->m_vNumeric = m_vNumeric;
    p->m_iLastNumByVarCats = m_iLastNumByVarCats;
    p->m_nMaxObs = m_nMaxObs;
    p->m_nMinObs = m_nMinObs;
    p->m_nRequiredColumns = m_nRequiredColumns;
    p->m_vCohortOffsets = m_vCohortOffsets;
    p->m_vComparisonOffsets = m_vComparisonOffsets;
    p->m_vClusterCounts = m_vClusterCounts;
    p->m_vValidFlags = m_vValidFlags;
    p->m_vValidLabels = m_vValidLabels;
    p->m_vComparisonLists = m_vComparisonLists;
    p->m_vStoredOffsetTable = m_vStoredOffsetTable;
    p->m_vStoredFlags = m_vStoredFlags;
    p->m_vStoredLabels = m_vStoredLabels;
    return p;
} catch (BmException& e) {
    e.AddCallpath("OpenSecondReader()", "bmCalcHandler");
    throw;
}

// Reads the head of the file, up to the offset table, in the order in which it is stored; the
// result records stay on disk until readBlock fetches them. The blocks have no markers to search
// for, so a field skipped or read twice shifts everything after it. A cancelled read returns
// early, with the tables only partly filled.
void bmCalcHandler::Read(const char* sFileName, bool bFine)
try {
    Reset();
    m_bKeptRecords = false;
    m_eState = STATE_READ;
    m_pFile = new BmIO_File();
    m_pFile->Open(sFileName, BmIO_File::ModeRead);
    bmResultsDetail::ForgetFileSize();
    // readBlock tests every offset against this size before it seeks.
    m_iFileSize = m_pFile->GetFileSize();
    m_pSession = new bmSession();
    m_pSession->Read(m_pFile);
    m_bClustering = m_pSession->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_CLUSTER;

    ReadNumericData(m_pFile);
    // The numeric block is filled last: all zeros means the run never finished.
    bool bAllZero = true;
    // This test has to come before the version check: an unfinished file has zero as its version
    // too and would otherwise be reported as one from an old program.
    for (double d : m_vNumeric) bAllZero = bAllZero && d == 0.0;
    if (bAllZero)
        BmGenerateExceptionf("This is an incomplete output file: the run that wrote '%s' was cancelled or failed "
                             "before the file was finished.",
                             "Error", sFileName);
    if (VersionIsTooOld()) {
        BmString s("The session you are trying to read was saved with a version of Bendmark prior to ");
        s << "3.001" << ". Bendmark cannot read this session.";
        BmException::Generate(s.GetCString(), "Error");
    }
    const double V = m_vNumeric.GetElement(PROGRAM_VERSION);

    m_GraphOptions.Read(m_pFile);
    m_OutputOptions.Read(m_pFile, V);

    if (m_bClustering) {
        const int32_t n = m_pFile->ReadLong();
        // The count is tested against the file before the loop trusts it, so a damaged number
        // cannot start a huge run of reads and allocations. The other stored counts below are
        // treated in the same way.
        CheckStoredCount(m_pFile, n, 4, "cluster count");
        // The writer reserves the session's number of clusters as offset slots for each
        // by-group: no by-group can have more cluster results than that.
        const int32_t iMax = m_pSession->GetInt(bmSession::NUM_CLUSTERS);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = m_pFile->ReadInt();
            if (c < 0 || c > iMax)
                Damaged(sFileName, BmFormatText("the cluster count %d of by-group %d is outside [0, %d], the session's "
                                                "number of clusters.",
                                                static_cast<int>(c), static_cast<int>(i) + 1, static_cast<int>(iMax)));
            m_vClusterCounts.AddElement(c);
        }
    }
    if (m_pSession->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE) step(5);
    m_Combos.Read(m_pFile, V, m_pTracker);
    const int C = m_Combos.GetNumCombinations();
    const int K = m_Combos.GetNumComparisons();

    const bool bAbove33 = CompareVersionNumbers(V, 3.3) == -1;
    if (bAbove33 && !cancelled()) {
        const int32_t n = m_pFile->ReadLong();
        CheckStoredCount(m_pFile, n, 2, "cohort validity flag");
        if (m_bClustering) {
            if (n > static_cast<int32_t>(m_vClusterCounts.GetNumElements()))
                Damaged(sFileName, BmFormatText("its validity block holds %d by-groups, but only %d cluster counts "
                                                "are stored.",
                                                static_cast<int>(n), static_cast<int>(m_vClusterCounts.GetNumElements())));
            // Every cluster result keeps a 4-byte slot in the offset table that follows.
            int64_t iResults = 0;
            // The sum is kept in 64 bits and tested before flags and labels are repeated per
            // result. The test of n against the number of cluster counts above keeps these lookups
            // in range.
            for (int32_t b = 0; b < n; ++b) iResults += m_vClusterCounts.GetElement(static_cast<uint32_t>(b));
            CheckStoredCount(m_pFile, iResults, 4, "cluster result");
            // m_vStoredFlags keeps one flag per by-group, as the file has it, while m_vValidFlags
            // gets one per cluster result. With cluster counts 3, 0 and 2 the first holds 3 flags
            // and the second 5: the first flag three times, the second not at all, the third
            // twice.
            for (int32_t b = 0; b < n; ++b) {
                const bool bFlag = m_pFile->ReadBool();
                m_vStoredFlags.AddElement(bFlag);
                for (int32_t r = 0; r < m_vClusterCounts.GetElement(static_cast<uint32_t>(b)); ++r)
                    m_vValidFlags.AddElement(bFlag);
            }
            // The file stores all the flags first and all the labels after them, so the two loops
            // cannot be merged.
            for (int32_t b = 0; b < n; ++b) {
                BmString s;
                m_pFile->ReadString(s, '\0');
                m_vStoredLabels.AddElement(s);
                for (int32_t r = 0; r < m_vClusterCounts.GetElement(static_cast<uint32_t>(b)); ++r)
                    m_vValidLabels.AddElement(s);
            }
        } else {
            for (int32_t i = 0; i < n; ++i) m_vValidFlags.AddElement(m_pFile->ReadBool());
            for (int32_t i = 0; i < n; ++i) {
                BmString s;
                m_pFile->ReadString(s, '\0');
                m_vValidLabels.AddElement(s);
            }
        }
        const int32_t iCats = m_pFile->ReadLong();
        // checkCategoryCount takes the number of by-groups from m_vValidFlags, so the flags must
        // be loaded by now. It must also run before SetupComparisonVector, which builds lists from
        // this count.
        checkCategoryCount(iCats, K);
        SetupComparisonVector(iCats, &m_Combos, bFine);
        if (cancelled()) return;

        // Without by-variables there is a single result, and its offset is stored alone, with no
        // count before it.
        if (C + K == 0) {
            m_vCohortOffsets.AddElement(m_pFile->ReadInt());
        } else if (m_bClustering || isCustomFormatRun()) {
            // This table carries its own length because it holds padded slots. Negative entries
            // are padding: they stay in m_vStoredOffsetTable, where ReWrite needs them to find the
            // group borders, but are left out of m_vCohortOffsets. A table of 100, 900, -1, 1700
            // gives three results, and the offset 1700 has result index 2.
            const int32_t N = m_pFile->ReadInt();
            CheckStoredCount(m_pFile, N, 4, "result offset");
            for (int32_t i = 0; i < N; ++i) {
                const int32_t o = m_pFile->ReadInt();
                m_vStoredOffsetTable.AddElement(o);
                if (o >= 0) m_vCohortOffsets.AddElement(o);
            }
        } else {
            // No length is stored here: the combinations record has already given C and K, and the
            // cohort offsets stand before the comparison offsets. The cast comes before the
            // addition so that the sum cannot overflow.
            CheckStoredCount(m_pFile, static_cast<int64_t>(C) + K, 4, "result offset");
            for (int i = 0; i < C; ++i) m_vCohortOffsets.AddElement(m_pFile->ReadInt());
            for (int i = 0; i < K; ++i) m_vComparisonOffsets.AddElement(m_pFile->ReadInt());
        }
        return;
    }
    // A newer file whose reading was cancelled skips the block above and arrives here. Without
    // this return its bytes would be read as the layout of an old file.
    if (cancelled()) return;

    // Files up to 3.3 have no validity block: every cohort counts as usable. Each entry
    // stands for a result record of its own, and a record of those versions takes at
    // least its best-fit number and its model and F-test counts (three shorts): the
    // entries cannot outnumber the records that the bytes left can hold.
    int64_t n = C == 0 ? 1 : C;
    if (isCustomFormatRun()) n *= m_pSession->GetNumAdjustmentFormats();
    CheckStoredCount(m_pFile, n, kMinOldRecordBytes, "result entry");
    for (int64_t i = 0; i < n; ++i) {
        m_vValidFlags.AddElement(true);
        m_vValidLabels.AddElement(BmString());
    }
    if (C + K == 0) {
        m_vCohortOffsets.AddElement(m_pFile->ReadInt());
    } else {
        CheckStoredCount(m_pFile, C, 4, "result offset");
        for (int i = 0; i < C; ++i) m_vCohortOffsets.AddElement(m_pFile->ReadInt());
    }
    m_iLastNumByVarCats = 0;
    // Each entry gets one list that holds only its own index, so GetCalcDataVector(k, 0) leads to
    // cohort k and no comparison lists exist for these files.
    for (int64_t k = 0; k < n; ++k) {
        BmVector<BmVector<int>> vLists;
        BmVector<int> v;
        v.AddElement(static_cast<int>(k));
        vLists.AddElement(v);
        m_vComparisonLists.AddElement(vLists);
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmCalcHandler");
    throw;
}

// Without a header line the data has no column names, and a title that begins with "Column" is
// replaced by one chosen from the type of the dependent variable. Type 2, for example, gives
// "Proportion". Any other title, or a type outside 0 to 5, leaves the options unchanged.
void bmCalcHandler::SetDefaultYAxisTitle()
try {
    if (m_pSession->GetBool(bmSession::HAS_HEADER_LINE)) return;
    if (!BmString(m_GraphOptions.GetString(GraphDisplayOptions::Y_AXIS_TITLE)).BeginsWith("Column")) return;
    const int iType = m_pSession->GetInt(bmSession::DEP_VAR_TYPE);
    static const char* const kLabels[] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
    if (iType >= 0 && iType <= 5) m_GraphOptions.SetString(GraphDisplayOptions::Y_AXIS_TITLE, kLabels[iType]);
} catch (BmException& e) {
    e.AddCallpath("SetDefaultYAxisTitle()", "bmCalcHandler");
    throw;
}

// ---------------------------------------------------------------- serving results

int bmCalcHandler::GetNumCalcData() const
{
    return static_cast<int>(m_vCohortOffsets.GetNumElements() + m_vComparisonOffsets.GetNumElements());
}

// Turns the joint index into a file offset: with 6 cohorts, index 4 is cohort 4 and index 8 is
// comparison 2. The range is not tested here, so callers must do it first.
int32_t bmCalcHandler::entryOffset(int i) const
{
    const int nCohorts = GetNumCohortOffsets();
    return i < nCohorts ? m_vCohortOffsets.GetElement(static_cast<uint32_t>(i))
                        : m_vComparisonOffsets.GetElement(static_cast<uint32_t>(i - nCohorts));
}

// All whole-record reads end up here. iOffset says where the record stands, while iEntry serves
// the messages and tells an attached stream which result is wanted. After a read from the file,
// the position is at the end of the record, and copyRecords depends on that.
void bmCalcHandler::readBlock(int32_t iOffset, int iEntry, bmCalcData* pOut)
{
    // A writing handler's file is not open for reading: its reads would give zeros.
    if (m_eState != STATE_READ || m_pFile == nullptr || m_pSession == nullptr)
        BmException::Generate("No output file has been read: results can only be served by a handler that read a "
                              "file.",
                              "bmCalcHandler");
    // A negative offset marks a slot that was reserved but never filled, so it is reported as an
    // incomplete file before Seek can see it.
    if (iOffset < 0)
        Damaged(m_pFile->GetFileName(),
                BmFormatText("result %d was never written (its offset is %d); the file is incomplete.", iEntry,
                             static_cast<int>(iOffset)));
    if (iOffset >= m_iFileSize)
        Damaged(m_pFile->GetFileName(), BmFormatText("the offset %d of result %d lies beyond the end of the file (%d "
                                                     "bytes).",
                                                     static_cast<int>(iOffset), iEntry, static_cast<int>(m_iFileSize)));
    // A stream that cannot supply the entry returns false, and the record is then read from the
    // file as usual.
    if (m_pStream != nullptr && m_pStream->Take(m_iStreamReader, iEntry, iOffset, pOut)) return;
    m_pFile->Seek(iOffset);
    pOut->Read(m_pFile, m_vNumeric.GetElement(PROGRAM_VERSION), m_pSession->GetProgramVersAsDouble());
}

// The pointer leads to m_Scratch, which the next call of this kind overwrites. A caller that needs
// two records at once must use the forms that take pOut, or copy the first.
const bmCalcData* bmCalcHandler::GetCalcData(int i)
try {
    if (i < 0 || i >= GetNumCalcData()) AccessError(i, GetNumCalcData(), "bmCalcHandler");
    readBlock(entryOffset(i), i, &m_Scratch);
    return &m_Scratch;
} catch (BmException& e) {
    e.AddCallpath("GetCalcData()", "bmCalcHandler");
    throw;
}

const bmCalcData* bmCalcHandler::GetCohortCalcData(int i)
try {
    GetCohortCalcData(i, &m_Scratch);
    return &m_Scratch;
} catch (BmException& e) {
    e.AddCallpath("GetCohortCalcData()", "bmCalcHandler");
    throw;
}

// Fills the caller's own record and leaves m_Scratch alone. Here i counts cohorts only, without
// the comparisons of the joint range.
void bmCalcHandler::GetCohortCalcData(int i, bmCalcData* pOut)
try {
    if (i < 0 || i >= GetNumCohortOffsets()) AccessError(i, GetNumCohortOffsets(), "bmCalcHandler");
    readBlock(m_vCohortOffsets.GetElement(static_cast<uint32_t>(i)), i, pOut);
} catch (BmException& e) {
    e.AddCallpath("GetCohortCalcData()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::GetCohortOutline(int i, bmCalcData* pOut)
try {
    if (i < 0 || i >= GetNumCohortOffsets()) AccessError(i, GetNumCohortOffsets(), "bmCalcHandler");
    const int32_t iOffset = m_vCohortOffsets.GetElement(static_cast<uint32_t>(i));
    // The short read is tried only on a valid offset in a file of the current layout with no
    // stream attached. Everything else goes to readBlock, which asks the stream first and raises
    // the proper message for a bad offset.
    if (m_pStream == nullptr && m_pFile != nullptr && m_pSession != nullptr && iOffset >= 0 && iOffset < m_iFileSize &&
        hasCurrentLayout()) {
        try {
            m_pFile->Seek(iOffset);
            pOut->ReadOutline(m_pFile, m_vNumeric.GetElement(PROGRAM_VERSION), m_pSession->GetProgramVersAsDouble());
            return;
        } catch (BmException&) {
            // The whole read meets the damage and says what it is.
        }
    }
    readBlock(iOffset, i, pOut);
} catch (BmException& e) {
    e.AddCallpath("GetCohortOutline()", "bmCalcHandler");
    throw;
}

const bmCalcData* bmCalcHandler::GetComparisonCalcData(int j)
try {
    GetComparisonCalcData(j, &m_Scratch);
    return &m_Scratch;
} catch (BmException& e) {
    e.AddCallpath("GetComparisonCalcData()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::GetComparisonCalcData(int j, bmCalcData* pOut)
try {
    if (j < 0 || j >= GetNumComparisonOffsets()) AccessError(j, GetNumComparisonOffsets(), "bmCalcHandler");
    // The offset is looked up by j, but the entry number passed on is the joint one, so messages
    // and an attached stream number comparisons after the cohorts.
    readBlock(m_vComparisonOffsets.GetElement(static_cast<uint32_t>(j)), GetNumCohortOffsets() + j, pOut);
} catch (BmException& e) {
    e.AddCallpath("GetComparisonCalcData()", "bmCalcHandler");
    throw;
}

// Returns a record that the caller owns and must delete. The unique_ptr holds it until the end, so
// an exception while reading or labelling does not leak it.
bmCalcData* bmCalcHandler::readNew(int iCohort, int32_t iOffset, int iEntry)
{
    auto p = std::make_unique<bmCalcData>();
    readBlock(iOffset, iEntry, p.get());
    // A record that came without a label gets one from the combinations. Passing -1 as iCohort
    // switches this off, which is how comparison records are requested.
    if (p->GetCohortLabel().GetNumElements() == 0 && iCohort >= 0 && iCohort < m_Combos.GetNumCombinations())
        p->SetCohortLabel(m_Combos.GetCohortLabelEachLevel(iCohort, m_pSession));
    return p.release();
}

// m_vCache owns the records it points to, and emptying the vector does not delete them. The
// reference returned by GetCalcDataVector refers to this same vector, so its contents are gone
// after this call.
void bmCalcHandler::ClearCalcDataVector()
{
    for (bmCalcData* p : m_vCache) delete p;
    m_vCache.RemoveAllElements();
}

// A cohort index gives one record. A comparison index gives its member cohorts followed by the
// comparison's own record: with 6 cohorts, index 7 is comparison 1, and if its members are 2 and 3
// the vector holds entries 2, 3 and 7. The records stay valid until the cache is next cleared.
const BmVector<bmCalcData*>& bmCalcHandler::GetCalcDataVector(int i)
try {
    try {
        const int nCohorts = GetNumCohortOffsets();
        if (i < 0 || i >= GetNumCalcData()) AccessError(i, GetNumCalcData(), "bmCalcHandler");
        ClearCalcDataVector();
        BmVector<int> vList;
        if (i < nCohorts)
            vList.AddElement(i);
        else
            vList = m_Combos.GetComparison(i - nCohorts);
        for (int c : vList) {
            if (c < 0 || c >= GetNumCalcData()) AccessError(c, GetNumCalcData(), "bmCalcHandler");
            m_vCache.AddElement(readNew(c, entryOffset(c), c));
        }
        // vList holds only the members, so the joint record is added separately. A list of one
        // means a single cohort, which has no joint record.
        if (vList.GetNumElements() > 1) m_vCache.AddElement(readNew(-1, entryOffset(i), i));
        return m_vCache;
    } catch (BmException&) {
        // A BmException passes unchanged to the outer handler, which adds the call path. Anything
        // else, such as a failed allocation, is first turned into a BmException so that callers
        // have one type to catch.
        throw;
    } catch (...) {
        BmException::Generate("Error thrown from GetCalcDataVector function.",
                              "const BmVector<bmCalcData *>& bmCalcHandler::GetCalcDataVector(int iIndex) const");
    }
} catch (BmException& e) {
    e.AddCallpath("GetCalcDataVector()", "bmCalcHandler");
    throw;
}

// Takes the list m_vComparisonLists[i][j]. With j at 0 or below it returns the one cohort of list
// 0. The caller owns the records added to pOut.
void bmCalcHandler::GetCalcDataVector(int i, int j, BmVector<bmCalcData*>* pOut)
try {
    // This only empties the vector. Records it still points to must have been deleted by the
    // caller, as the form that uses m_vCache does.
    pOut->RemoveAllElements();
    const int nLists = static_cast<int>(m_vComparisonLists.GetNumElements());
    if (i < 0 || i >= nLists) AccessError(i, nLists, "bmCalcHandler");
    const BmVector<BmVector<int>>& vLists = m_vComparisonLists.GetElement(static_cast<uint32_t>(i));
    if (j <= 0) {
        const int c = vLists.GetElement(0).GetElement(0);
        if (c < 0 || c >= GetNumCohortOffsets()) AccessError(c, GetNumCohortOffsets(), "bmCalcHandler");
        pOut->AddElement(readNew(i, m_vCohortOffsets.GetElement(static_cast<uint32_t>(c)), c));
        return;
    }
    const BmVector<int>& L = vLists.GetElement(static_cast<uint32_t>(j));
    for (uint32_t e = 0; e < L.GetNumElements(); ++e) {
        const int c = L.GetElement(e);
        // In a list with j above 0 the last number is a comparison index and the ones before it
        // are cohort indexes. With 6 cohorts, the list 2, 5, 1 gives cohorts 2 and 5 and then
        // comparison 1, whose entry number is 6 + 1 = 7.
        const bool bLast = e + 1 == L.GetNumElements();
        if (bLast) {
            if (c < 0 || c >= GetNumComparisonOffsets()) AccessError(c, GetNumComparisonOffsets(), "bmCalcHandler");
            pOut->AddElement(readNew(-1, m_vComparisonOffsets.GetElement(static_cast<uint32_t>(c)), GetNumCohortOffsets() + c));
        } else {
            if (c < 0 || c >= GetNumCohortOffsets()) AccessError(c, GetNumCohortOffsets(), "bmCalcHandler");
            // The first argument only selects the label, and for the first member it is the list
            // index i instead of the cohort number. The offset and the entry number still come
            // from c.
            pOut->AddElement(readNew(c == L.GetElement(0) ? i : c, m_vCohortOffsets.GetElement(static_cast<uint32_t>(c)), c));
        }
    }
} catch (BmException& e) {
    e.AddCallpath("GetCalcDataVector()", "bmCalcHandler");
    throw;
}

const BmVector<bmCalcData*>& bmCalcHandler::GetCalcDataVector(int i, int j)
try {
    // The records of the call before are freed as in the one-index form: the comparison
    // export asks for every pair in turn.
    ClearCalcDataVector();
    GetCalcDataVector(i, j, &m_vCache);
    return m_vCache;
} catch (BmException& e) {
    e.AddCallpath("GetCalcDataVector()", "bmCalcHandler");
    throw;
}

int bmCalcHandler::GetCalcData_ModelGraphMatrixNRows(int i, int r, int k)
try {
    const BmVector<bmCalcData*>& v = GetCalcDataVector(i);
    const int n = v.GetElement(static_cast<uint32_t>(r))->GetModel(k).GetGraphMatrix().Nrows();
    // The row count is taken before this line because v refers to the cache. The records are freed
    // at once, on failure too, since only the number is needed.
    ClearCalcDataVector();
    return n;
} catch (BmException& e) {
    ClearCalcDataVector();
    e.AddCallpath("GetCalcData_ModelGraphMatrixNRows()", "bmCalcHandler");
    throw;
}

void bmCalcHandler::GetCalcData_GetComparisonInfo(int i, int j, bool& bGood0, bool& bGood1, bool& bGoodComparison,
                                                  bool& bParallel, int& iBest0, int& iBest1, int& iBestComparison)
try {
    // The outputs are set first, so a failed read or a list with a single record leaves false and
    // -1 in whatever was not filled.
    bGood0 = bGood1 = bGoodComparison = bParallel = false;
    iBest0 = iBest1 = iBestComparison = -1;
    const BmVector<bmCalcData*>& v = GetCalcDataVector(i, j);
    const uint32_t n = v.GetNumElements();
    if (n >= 1) {
        bGood0 = v.GetElement(0)->GetIsThisAGoodCohort();
        iBest0 = v.GetElement(0)->GetBestFit();
    }
    if (n >= 2) {
        bGood1 = v.GetElement(1)->GetIsThisAGoodCohort();
        iBest1 = v.GetElement(1)->GetBestFit();
        // The comparison's record is the last one, not always the third, hence n - 1.
        bGoodComparison = v.GetElement(n - 1)->GetIsThisAGoodCohort();
        bParallel = v.GetElement(n - 1)->IsComparisonParallel();
        iBestComparison = v.GetElement(n - 1)->GetBestFit();
    }
    ClearCalcDataVector();
} catch (BmException& e) {
    ClearCalcDataVector();
    e.AddCallpath("GetCalcData_GetComparisonInfo()", "bmCalcHandler");
    throw;
}

const BmVector<int>& bmCalcHandler::GetComparisonCohortList(int i, int j) const
try {
    const int nLists = static_cast<int>(m_vComparisonLists.GetNumElements());
    if (i < 0 || i >= nLists) AccessError(i, nLists, "bmCalcHandler");
    // A negative j means list 0. The reference points into m_vComparisonLists and ends with the
    // next Reset, which Read and ReWrite both bring about.
    return m_vComparisonLists.GetElement(static_cast<uint32_t>(i)).GetElement(static_cast<uint32_t>(j < 0 ? 0 : j));
} catch (BmException& e) {
    e.AddCallpath("GetComparisonCohortList()", "bmCalcHandler");
    throw;
}

int bmCalcHandler::GetNumComparisonCohortLists(int i) const
{
    // An index out of range gives 0 here instead of an exception, so a loop over the lists simply
    // does not run.
    if (i < 0 || i >= static_cast<int>(m_vComparisonLists.GetNumElements())) return 0;
    return static_cast<int>(m_vComparisonLists.GetElement(static_cast<uint32_t>(i)).GetNumElements());
}

// A record is read only when the empirical method is limited to the final model. That read goes
// through GetCalcData and replaces what m_Scratch held.
bool bmCalcHandler::GetUseEmpirical(int i, int iModel)
try {
    if (m_pSession->GetInt(bmSession::AAPC_CI_METHOD) != bmSession::CI_EMPIRICAL_QUANTILE) return false;
    if (!m_pSession->GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY)) return true;
    // Both sides are model positions: the best fit is a number of bendmarks.
    return iModel == GetCalcData(i)->GetBestFitModelIndex();
} catch (BmException& e) {
    e.AddCallpath("GetUseEmpirical()", "bmCalcHandler");
    throw;
}

// In a clustering file i counts cluster results, not by-groups, because Read repeats each
// by-group's flag once for each of its results.
bool bmCalcHandler::GetIsCohortOk(int i) const
try {
    const int n = static_cast<int>(m_vValidFlags.GetNumElements());
    if (i < 0 || i >= n) AccessError(i, n, "GetIsCohortOk");
    return m_vValidFlags.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetIsCohortOk()", "bmCalcHandler");
    throw;
}

// Counts entries of m_vValidFlags, so in a clustering file one unusable by-group with 3 cluster
// results adds 3.
int bmCalcHandler::GetNumBadCohorts() const
{
    int n = 0;
    for (bool b : m_vValidFlags) n += b ? 0 : 1;
    return n;
}

// Finds the first by-group at which the running total of cluster counts equals i - 1, and returns
// how many by-groups that takes. With counts 3, 0 and 2 the totals are 3, 3 and 5: i = 4 gives 1,
// i = 6 gives 3, and i = 5 matches no total and gives -1.
int bmCalcHandler::GetBaseCohortNumberForClustering(int i) const
{
    int64_t iSum = 0;
    for (uint32_t b = 0; b < m_vClusterCounts.GetNumElements(); ++b) {
        iSum += m_vClusterCounts.GetElement(b);
        if (iSum == i - 1) return static_cast<int>(b) + 1;
    }
    return -1;
}

const char* bmCalcHandler::GetGraphDisplayString(GraphDisplayOptions::StringOptions k, BmString* pOut) const
try {
    if (k < 0 || k > 5) BmException::Generatef("Requesting invalid string value %d", "bmCalcHandler", static_cast<int>(k));
    *pOut = m_GraphOptions.GetString(k);
    // The text belongs to pOut, so the pointer is good only while the caller keeps that string
    // unchanged.
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetGraphDisplayString()", "bmCalcHandler");
    throw;
}

// ---------------------------------------------------------------- rewriting

// Only a file that this program's writer made reads back as it is written: its numeric
// block carries the current version (every field of the layout is stored) and its session
// the scale parameter. Its results then stand, cohorts before comparisons, one after another
// in the order of the offset table (the run writes them so), and ReWrite can copy their
// bytes as one block instead of reading and writing every record. The clustering and
// custom-format tables, with their padded slots, are always written record by record.
bool bmCalcHandler::hasCurrentLayout() const
{
    double dCurrent = 0.0;
    BmConvertValue(&dCurrent, FILE_VERSION, false);
    const double dFile = m_vNumeric.GetElement(PROGRAM_VERSION);
    return std::fabs(dFile - dCurrent) <= 1e-9 && bmCalcData::StoresPHI(dFile, m_pSession->GetProgramVersAsDouble());
}

bool bmCalcHandler::recordsCopyAsStored() const
{
    // The copy reads the end of the last record from this handler's own file.
    if (m_bClustering || isCustomFormatRun() || m_pStream != nullptr || !hasCurrentLayout()) return false;
    const int n = GetNumCalcData();
    for (int i = 0; i < n; ++i) {
        const int32_t o = entryOffset(i);
        // The offsets must lie inside the file and rise strictly, since copyRecords takes the
        // start of one record as the end of the one before. Offsets 100, 900, 900 therefore fall
        // back to the record-by-record rewrite.
        if (o < 0 || o >= m_iFileSize || (i > 0 && o <= entryOffset(i - 1))) return false;
    }
    return true;
}

// The block runs from the first record to the end of the last, found by reading that one;
// each offset moves by the difference of the two heads.
bool bmCalcHandler::copyRecords(bmCalcHandler& writer)
try {
    const int n = GetNumCalcData();
    if (n == 0) return true;
    bmCalcData last;
    readBlock(entryOffset(n - 1), n - 1, &last);
    const int64_t iFirst = entryOffset(0);
    // Reading the last record has left the file at its end, so this must be taken before the next
    // Seek.
    const int64_t iEnd = m_pFile->Tell();
    const int64_t iBase = CurrentOffset(writer.m_pFile);
    // The whole block is tested before a byte is written, in 64 bits. The narrowing casts further
    // down rely on it, as every new offset is below this end position.
    if (iBase + (iEnd - iFirst) > INT32_MAX)
        BmGenerateExceptionf("Cannot write the output file '%s': it would grow beyond 2 GiB (%d bytes), the largest "
                             "position that its 32-bit offsets can hold.",
                             "Error", writer.m_pFile->GetFileName(), static_cast<int>(INT32_MAX));
    constexpr int64_t kChunk = 1 << 20;
    // The copy goes in pieces of at most 1 MiB, and a smaller block gets a buffer of just its own
    // size. Cancellation is checked between pieces.
    std::vector<char> vBuffer(static_cast<size_t>(std::min(kChunk, iEnd - iFirst)));
    m_pFile->Seek(static_cast<int32_t>(iFirst));
    int iStepped = 0;
    for (int64_t iAt = iFirst; iAt < iEnd;) {
        if (cancelled()) return false;
        const int32_t iCount = static_cast<int32_t>(std::min(kChunk, iEnd - iAt));
        if (m_pFile->Read(vBuffer.data(), iCount) != iCount)
            Damaged(m_pFile->GetFileName(), BmFormatText("its results end before byte %lld.", static_cast<long long>(iAt + iCount)));
        writer.m_pFile->Write(vBuffer.data(), iCount);
        iAt += iCount;
        // One step for each record copied whole, as the record-by-record rewrite counts.
        int iDone = iStepped;
        while (iDone < n && (iDone + 1 == n ? iEnd : entryOffset(iDone + 1)) <= iAt) ++iDone;
        // If three records end 400,000, 1,200,000 and 2,500,000 bytes into the block, the first
        // piece of 1,048,576 bytes completes one, the second reaches 2,097,152 and completes
        // another, and the rest completes the last. That is one step each time, and n steps in
        // all.
        step(iDone - iStepped);
        iStepped = iDone;
    }
    const int nCohorts = GetNumCohortOffsets();
    for (int i = 0; i < n; ++i) {
        // If the first record moves from byte 1000 to byte 1040, one that stood at 5000 now stands
        // at 5040. The writer did not write these records itself, so its offset tables have to be
        // filled here.
        const int32_t o = static_cast<int32_t>(iBase + (entryOffset(i) - iFirst));
        if (i < nCohorts)
            writer.m_vCohortOffsets.AddElement(o);
        else
            writer.m_vComparisonOffsets.AddElement(o);
    }
    writer.m_pFile->Flush();
    return true;
} catch (BmException& e) {
    e.AddCallpath("copyRecords()", "bmCalcHandler");
    throw;
}

// Writes the file anew under a temporary name, puts it in place with Commit and then reads it back
// into this handler. A return of false means the user cancelled, and Commit has then not been
// reached. After success, pointers and references obtained from this handler earlier are no longer
// valid.
bool bmCalcHandler::ReWrite(const char* sDestination)
try {
    if (m_eState != STATE_READ)
        BmException::Generate("You cannot call ReWrite() for an output file unless it was written out previously.",
                              "Error");
    m_bKeptRecords = false;
    const bool bCopy = recordsCopyAsStored();
    // The name is copied because it is needed again after Read has reset the handler, and that
    // frees the m_pFile it may have come from.
    const BmString sTarget = sDestination != nullptr ? BmString(sDestination) : BmString(m_pFile->GetFileName());
    BmIO_SaveFile save(sTarget.GetCString());
    {
        // The writer lives in a block of its own so that it is gone before Commit. This handler
        // keeps its source file open meanwhile and fetches the records from it.
        bmCalcHandler writer(m_pSession);
        writer.SetGraphDisplayOptions(&m_GraphOptions);
        writer.SetOutputDisplayOptions(&m_OutputOptions);
        // The catalogue comes first: the reserved tables are sized from it.
        writer.SetCombos(&m_Combos);
        const bool bGrouped = m_bClustering || isCustomFormatRun();
        // The writer wants one flag and label per by-group. m_vValidFlags repeats them per cluster
        // result, so the stored vectors are used for clustering.
        if (m_bClustering)
            writer.SetValidCohorts(m_vStoredFlags, m_vStoredLabels);
        else
            writer.SetValidCohorts(m_vValidFlags, m_vValidLabels);
        writer.SetLastNumByVarCats(m_iLastNumByVarCats);
        writer.SetOutFile(save.GetTemporaryName());
        writer.WriteSession();
        // The counts come before the combinations in the file, so their space is reserved now and
        // filled by WriteClusterNumbers near the end.
        if (m_bClustering) writer.WriteSpaceForClusterNumbers();
        writer.WriteCombos();

        if (bCopy) {
            if (!copyRecords(writer)) return false;
        } else if (bGrouped) {
            // The stored table keeps each by-group's slots, -1 paddings included.
            const int iSlots = writer.reservedOffsetSlots();
            const int nTable = static_cast<int>(m_vStoredOffsetTable.GetNumElements());
            // With 3 slots per group, a table of 100, 900, -1, 1700, -1, -1 gives group 0 two
            // records and group 1 one record. The test for iSlots above 0 prevents a loop that
            // never advances and a division by zero.
            for (int g = 0; iSlots > 0 && g < nTable; g += iSlots) {
                if (cancelled()) return false;
                bmCalcDataHandler group(g / iSlots);
                for (int s = g; s < g + iSlots && s < nTable; ++s) {
                    const int32_t o = m_vStoredOffsetTable.GetElement(static_cast<uint32_t>(s));
                    if (o < 0) continue;
                    auto p = std::make_unique<bmCalcData>();
                    readBlock(o, s, p.get());
                    group.AddCalcData(std::move(p));
                }
                writer.WriteCohortCalcData(&group);
                step(1);
            }
        } else {
            // One record is reused for the whole loop, so only one result is in memory at a time.
            // Cohorts go before comparisons, the order that recordsCopyAsStored later expects.
            bmCalcData record;
            for (int i = 0; i < GetNumCohortOffsets(); ++i) {
                if (cancelled()) return false;
                GetCohortCalcData(i, &record);
                writer.WriteCohortCalcData(&record);
                step(1);
            }
            for (int j = 0; j < GetNumComparisonOffsets(); ++j) {
                if (cancelled()) return false;
                GetComparisonCalcData(j, &record);
                writer.WriteComparisonCalcData(&record);
                step(1);
            }
        }
        if (cancelled()) return false;
        if (m_bClustering) {
            writer.SetClusterNumbers(m_vClusterCounts);
            writer.WriteClusterNumbers();
        }
        // The offsets are known only once all records are written, so the table follows them here.
        writer.WriteOffsets();
        for (int s = 0; s < NUM_NUMERIC_DATA; ++s)
            writer.SetNumericData(static_cast<NumericData>(s), m_vNumeric.GetElement(static_cast<uint32_t>(s)));
        // The numeric block goes last because Read takes a block of zeros as the sign of an
        // unfinished file. Written earlier, it would make a file that was cut short look complete.
        writer.WriteNumericData();
        writer.CloseOutFile();
    }
    step(5);
    save.Commit();
    // The observation counts were taken from the records, which are the ones stored before.
    BmVector<int> vObservations;
    // Read replaces the session, so the counts are saved before it. After a record-by-record
    // rewrite the loop does not run and nothing is put back.
    for (int i = 0; bCopy && i < m_pSession->GetNumCohortNumObservations(); ++i)
        vObservations.AddElement(m_pSession->GetNumObservationsThisCohort(i));
    Read(sTarget.GetCString(), true);
    if (bCopy) {
        m_pSession->ClearCohortNumObservations();
        for (int n : vObservations) m_pSession->AddCohortNumObservations(n);
        // Read has just set this flag to false, so it can only be set after the call.
        m_bKeptRecords = true;
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("ReWrite()", "bmCalcHandler");
    throw;
}
