// bmTable: one fitted model, its slots, lists and matrices, and its output-file record.
#include "results/bmTable.h"

#include "results/detail/bmBinaryChecks.h"
#include "session/bmTools.h"

#include <cmath>

using bmResultsDetail::CheckStoredCount;
using bmResultsDetail::ShortCount;

namespace {

// Keeps one fitted model and moves it to and from its output-file record. Single numbers live in
// two slot vectors, doubles and shorts, that named getters index by constants; estimates,
// segments, slope differences and AAPC values are lists, and the graph and covariance values are
// matrices. Read, ReadOutline and Write walk the same sequence of blocks, so a change to one block
// has to be made in all three. Read adapts to older file versions, Write puts out just the newest
// layout, and ReadOutline steps over most of that layout to get the graph's shape and two flags.
// Stored list counts are checked before they size a list or move the file position.
constexpr const char* kCorruptHead = "This BMO is either corrupt or not compatible with this version of Bendmark.  ";

// Refills the list with n new elements instead of keeping old ones, so a field that an older file
// lacks holds its default and not a value of the model read before. A count of 0 leaves the list
// empty.
template <class T>
void ResizeList(BmVector<T>& v, int32_t n)
{
    v.RemoveAllElements();
    for (int32_t i = 0; i < n; ++i) v.AddElement(T());
}

void ReadMatrix(BmIO_File* pIO, Matrix& m, const char* sWhat)
{
    // Columns are stored before rows, although ReSize and the element access take rows first.
    // Swapping these two reads would transpose the shape.
    const int32_t iCols = pIO->ReadInt();
    const int32_t iRows = pIO->ReadInt();
    // The dimensions are checked with an element size of 0, since one of them alone does not say
    // how many bytes follow; the product below does.
    CheckStoredCount(pIO, iCols, 0, sWhat);
    CheckStoredCount(pIO, iRows, 0, sWhat);
    // Multiplied in 64 bits: 70000 rows by 70000 columns is 4.9 billion values, more than an
    // int32_t holds.
    const int64_t iValues = static_cast<int64_t>(iRows) * iCols;
    // Has to come before ReSize, so that a damaged shape is checked before memory is requested for
    // it.
    CheckStoredCount(pIO, iValues, 8, sWhat);
    m.ReSize(iRows, iCols);
    // A shape with no values (rows without columns) reads nothing: no loop over rows
    // that the bytes left never bounded.
    if (iValues == 0) return;
    // Matrix indices start at 1, and values are stored row by row, as WriteMatrix puts them.
    for (int32_t i = 1; i <= iRows; ++i)
        for (int32_t j = 1; j <= iCols; ++j) m(i, j) = pIO->ReadDouble();
}

// The counterpart of ReadMatrix: columns, rows, then the values by row. An empty matrix still
// writes its two dimensions, which the reader expects.
void WriteMatrix(BmIO_File* pIO, const Matrix& m)
{
    pIO->WriteInt(m.Ncols());
    pIO->WriteInt(m.Nrows());
    for (int32_t i = 1; i <= m.Nrows(); ++i)
        for (int32_t j = 1; j <= m.Ncols(); ++j) pIO->WriteDouble(m(i, j));
}

// Stored sizes of the list elements of the current layout: a bendmark estimate (three
// values, its flag, p-value and statistic), a line segment (intercept and slope
// coefficients, APC estimate, range), a slope difference and an AAPC value.
constexpr int64_t kEstimateBytes = 3 * 8 + 1 + 2 * 8;
constexpr int64_t kCoefficientBytes = 4 * 8 + 1;
// Comes to 2 * 33 + 41 + 16 = 123. These sizes have to agree with what the records' Write
// functions put out and with the literal 41, 123, 33 and 69 in bmTable::Read; otherwise
// ReadOutline lands in the middle of a later block.
constexpr int64_t kSegmentBytes = 2 * kCoefficientBytes + kEstimateBytes + 2 * 8;
constexpr int64_t kAAPCBytes = kEstimateBytes + 2 * 8 + 2 + 2 + 8;

// A stored count of elements of a fixed size, passed over.
void SkipList(BmIO_File* pIO, int64_t n, int64_t iBytes, const char* sWhat)
{
    CheckStoredCount(pIO, n, iBytes, sWhat);
    // Tell already stands after the count, so the target is the first byte behind the list: three
    // estimates move the position 3 * 41 = 123 bytes on.
    if (n > 0) pIO->Seek(static_cast<int32_t>(pIO->Tell() + n * iBytes));
}

// The stored size of one count-and-slots head field must be in 0..100.
void CheckHeadCount(int16_t n)
{
    // The upper limit of 100 applies to both slot vectors. Write does not test for it, so raising
    // NUM_DOUBLES or NUM_SHORTS beyond 100 would produce files that Read refuses.
    if (n < 0 || n > 100) {
        BmString sMessage(kCorruptHead);
        // Shown as the unsigned 16-bit value: a stored -1 appears as 65535 in the message.
        sMessage << "  The BMO read process is trying to read in " << static_cast<unsigned int>(static_cast<uint16_t>(n))
                 << " shorts.";
        BmException::Generate(sMessage.GetCString(), "bmTable::Read(BmIO_File *pIO, double dFileVersion)");
    }
}

} // namespace

bmTable::bmTable()
try {
    Init();
} catch (BmException& e) {
    e.AddCallpath("bmTable()", "bmTable");
    throw;
}

void bmTable::Init()
{
    m_vStats.RemoveAllElements();
    for (int i = 0; i < NUM_DOUBLES; ++i) m_vStats.AddElement(0.0);
    m_vCounts.RemoveAllElements();
    for (int i = 0; i < NUM_SHORTS; ++i) m_vCounts.AddElement(0);
    m_bSecondModel = false;
    m_bPassedMADWD = true;
    m_bUnitTest = false;
}

// Common path of the double getters. sMethod is the name of the public getter, so the call path of
// an exception shows which value was asked for and not this helper.
double bmTable::getDouble(int iSlot, const char* sMethod) const
try {
    return m_vStats.GetElement(static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath(sMethod, "bmTable");
    throw;
}

int16_t bmTable::getShort(int iSlot, const char* sMethod) const
try {
    return m_vCounts.GetElement(static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath(sMethod, "bmTable");
    throw;
}

// Writes straight through the iterator without GetElement, so the slot has to exist already.
// Callers pass slot constants or, like SetBICValue, test the slot first.
void bmTable::setDouble(int iSlot, double d) { m_vStats.begin()[iSlot] = d; }
void bmTable::setShort(int iSlot, int16_t n) { m_vCounts.begin()[iSlot] = n; }

double bmTable::GetBIC() const { return getDouble(BIC, "GetBIC()"); }
double bmTable::GetCMSE() const { return getDouble(CMSE, "GetCMSE()"); }
double bmTable::GetSSE() const { return getDouble(SSE, "GetSSE()"); }
double bmTable::GetUDF() const { return getDouble(UDF, "GetUDF()"); }
double bmTable::GetJumpValue() const { return getDouble(JUMP_VALUE, "GetJumpValue()"); }
double bmTable::GetJumpSE() const { return getDouble(JUMP_SE, "GetJumpSE()"); }
double bmTable::GetJumpLocation() const { return getDouble(JUMP_LOCATION, "GetJumpLocation()"); }
double bmTable::GetJumpStat() const { return getDouble(JUMP_STAT, "GetJumpStat()"); }
double bmTable::GetJumpPValue() const { return getDouble(JUMP_PVALUE, "GetJumpPValue()"); }
double bmTable::GetJumpLowerCI() const { return getDouble(JUMP_LOWER_CI, "GetJumpLowerCI()"); }
double bmTable::GetJumpUpperCI() const { return getDouble(JUMP_UPPER_CI, "GetJumpUpperCI()"); }
double bmTable::GetComparabilityRatio() const { return getDouble(COMP_RATIO, "GetComparabilityRatio()"); }
double bmTable::GetComparabilitySE() const { return getDouble(COMP_SE, "GetComparabilitySE()"); }
double bmTable::GetComparabilityStat() const { return getDouble(COMP_STAT, "GetComparabilityStat()"); }
double bmTable::GetComparabilityPValue() const { return getDouble(COMP_PVALUE, "GetComparabilityPValue()"); }
double bmTable::GetComparabilityLowerCI() const { return getDouble(COMP_LOWER_CI, "GetComparabilityLowerCI()"); }
double bmTable::GetComparabilityUpperCI() const { return getDouble(COMP_UPPER_CI, "GetComparabilityUpperCI()"); }
// The flag is kept as a double among the statistics, and just an exact 1.0 means true; 0.0, the
// value after Init, means false.
bool bmTable::GetComparabilityIsSig() const { return getDouble(COMP_IS_SIG, "GetComparabilityIsSig()") == 1.0; }
bool bmTable::GetJumpIsSig() const { return getDouble(JUMP_IS_SIG, "GetJumpIsSig()") == 1.0; }
double bmTable::GetBIC3() const { return getDouble(BIC3, "GetBIC3()"); }
// Takes a raw slot number from the caller, unlike the named getters. A negative one turns into a
// very large unsigned index: -1 becomes 4294967295.
double bmTable::GetStatistic(int i) const { return getDouble(i, "GetStatistic()"); }
int16_t bmTable::GetDF() const { return getShort(DF, "GetDF()"); }
int16_t bmTable::GetGInv() const { return getShort(GINV, "GetGInv()"); }
int16_t bmTable::GetNObs() const { return getShort(NOBS, "GetNObs()"); }
int16_t bmTable::GetNParm() const { return getShort(NPARM, "GetNParm()"); }

namespace {
// Translates the numeric value of a BICType into a slot, for getter and setter alike. The cases
// depend on the order of that enum, so a new type needs a case here. An unknown value gives -1,
// which both callers turn into an exception before using it as an index.
int BICSlot(int eType)
{
    switch (eType) {
    case 0: return bmTable::BIC;
    case 1: return bmTable::BIC3;
    case 2: return bmTable::WBIC;
    case 3: return bmTable::MBIC;
    case 4: return bmTable::MAX_BM_WEIGHT;
    default: return -1;
    }
}
} // namespace

double bmTable::GetBICValue(BICType eType) const
try {
    const int iSlot = BICSlot(eType);
    if (iSlot < 0) BmException::Generate("BIC type sent to GetBICValue() function not in the list.", "bmTable");
    return m_vStats.GetElement(static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath("GetBICValue(BICType eType)", "bmTable");
    throw;
}

void bmTable::SetBICValue(BICType eType, double dNewBICValue)
try {
    const int iSlot = BICSlot(eType);
    // Tested before setDouble, which does no check of its own and would write in front of the
    // first slot for -1.
    if (iSlot < 0) BmException::Generate("BIC type sent to SetBICValue() function not in the list.", "bmTable");
    setDouble(iSlot, dNewBICValue);
} catch (BmException& e) {
    e.AddCallpath("SetBICValue(BICType eType, double dNewBICValue)", "bmTable");
    throw;
}

void bmTable::SetUnitTest(bool bUnitTest, BmString sSuffix, BmString sFolder)
{
    m_bUnitTest = bUnitTest;
    m_sUnitTestSuffix = sSuffix;
    m_sUnitTestFolder = sFolder;
}

// Uses the four-argument constructor, so p-value and statistic of the new estimate are 9999 until
// they are set.
void bmTable::AddBendmark(double dValue, double dLower, double dUpper, bool bValidCI)
{
    m_vBendmarks.AddElement(bmEstValue(dValue, dLower, dUpper, bValidCI));
}

// Appends to what is there: a second call with the same two segments leaves four in the list.
void bmTable::AddLineSegments(const BmVector<bmLineSegment>& vSegments)
{
    for (const bmLineSegment& s : vSegments) m_vSegments.AddElement(s);
}

void bmTable::AddParallelLineSegments(const BmVector<bmLineSegment>& vSegments)
{
    for (const bmLineSegment& s : vSegments) m_vParallelSegments.AddElement(s);
}

void bmTable::AddSlopeDiff(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE)
{
    m_vSlopeDiffs.AddElement(bmBetaCoefficient(dBHat, dSE, dZ, dPZ, bValidSE));
}

void bmTable::AddAAPC(double dStart, double dEnd, double dValue, double dLower, double dUpper, bool bValidCI,
                      double dTestStat, double dPValue)
{
    // SetRange marks the range as set, but the valid-range flag stays false and alpha 0. A caller
    // that has them fills them in afterwards through GetAAPCToChange.
    bmAAPCValue aapc;
    aapc.SetRange(dStart, dEnd);
    aapc.SetAAPC(dValue, dLower, dUpper, bValidCI, dTestStat, dPValue);
    m_vAAPCs.AddElement(aapc);
}

// The reference points into the list, which Read empties and refills, so it must not be kept
// across a Read. The same goes for the other list getters.
const bmEstValue& bmTable::GetBendmark(int i) const
try {
    return m_vBendmarks.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetBendmark()", "bmTable");
    throw;
}

const bmLineSegment& bmTable::GetLineSegment(int i) const
try {
    return m_vSegments.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetLineSegment()", "bmTable");
    throw;
}

bmLineSegment& bmTable::GetLineSegment(int i)
try {
    return m_vSegments.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetLineSegment()", "bmTable");
    throw;
}

const bmLineSegment& bmTable::GetParallelLineSegment(int i) const
try {
    return m_vParallelSegments.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetParallelLineSegment()", "bmTable");
    throw;
}

const bmBetaCoefficient& bmTable::GetSlopeDiff(int i) const
try {
    return m_vSlopeDiffs.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetSlopeDiff()", "bmTable");
    throw;
}

const bmAAPCValue& bmTable::GetAAPC(int iIndex) const
try {
    // Checked here with the signed index, before the cast, so that a wrong index is reported as an
    // AAPC range and not as a general vector error.
    if (iIndex < 0 || iIndex >= GetNumAAPCs())
        BmException::Generate("Invalid AAPC range requested.", "bmTable::GetAAPC(int iIndex)");
    return m_vAAPCs.GetElement(static_cast<uint32_t>(iIndex));
} catch (BmException& e) {
    e.AddCallpath("GetAAPC()", "bmTable");
    throw;
}

bmAAPCValue& bmTable::GetAAPCToChange(int iIndex)
try {
    if (iIndex < 0 || iIndex >= GetNumAAPCs())
        BmException::Generate("Invalid AAPC range requested.", "bmTable::GetAAPC(int iIndex)");
    return m_vAAPCs.GetElement(static_cast<uint32_t>(iIndex));
} catch (BmException& e) {
    e.AddCallpath("GetAAPCToChange()", "bmTable");
    throw;
}

void bmTable::SetGraphMatrix(const Matrix& m)
{
    m_mGraph.ReSize(m.Nrows(), m.Ncols());
    m_mGraph = m;
}

void bmTable::SetCovarMatrix(const Matrix& m)
{
    m_mCovar.ReSize(m.Nrows(), m.Ncols());
    m_mCovar = m;
}

// Divides each covariance by the product of the two standard deviations: variances 4 and 9 with
// covariance 3 give 3 / sqrt(36) = 0.5, and the diagonal gives 1. The covariance matrix has to be
// square, because the diagonal is read by row and by column index. A variance of 0 does not raise
// an error in the floating-point division; its diagonal entry, 0 / 0, becomes NaN.
void bmTable::GetCorrMatrix(Matrix& mOut) const
try {
    mOut.ReSize(m_mCovar.Nrows(), m_mCovar.Ncols());
    mOut = 0.0;
    for (int32_t i = 1; i <= m_mCovar.Nrows(); ++i)
        for (int32_t j = 1; j <= m_mCovar.Ncols(); ++j)
            mOut(i, j) = m_mCovar(i, j) / std::sqrt(m_mCovar(i, i) * m_mCovar(j, j));
} catch (BmException& e) {
    e.AddCallpath("GetCorrMatrix()", "bmTable");
    throw;
}

// These three numbers are not part of the file record: Write leaves them out, and Read does not
// change them.
void bmTable::SetGridNumbers(int32_t iNEnd, int32_t iNBetween, int32_t iNMidpoints)
{
    m_iNEnd = iNEnd;
    m_iNBetween = iNBetween;
    m_iNMidpoints = iNMidpoints;
}

// ---------------------------------------------------------------- output file

void bmTable::Read(BmIO_File* pIO, double dFileVersion)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmTable");
    try {
        // The old head has a fixed size, 3 * 8 + 4 * 2 = 32 bytes, and no stored counts. The slots
        // beyond those seven keep the value they had, which is 0 in a new table.
        if (CompareVersionNumbers(dFileVersion, 3.1) == 1) {
            // The old head: BIC, CMSE and SSE, then the four counts.
            for (uint32_t i = 0; i < 3; ++i) m_vStats.begin()[i] = pIO->ReadDouble();
            for (uint32_t i = 0; i < 4; ++i) m_vCounts.begin()[i] = pIO->ReadShort();
        } else {
            const int16_t nStat = pIO->ReadShort();
            CheckHeadCount(nStat);
            // The indexed writes below do not lengthen the vector, so it has to grow first when
            // the file has more statistics than this table. The extra values are kept, and Write
            // stores them again.
            if (nStat > GetNumStatistics()) {
                m_vStats.RemoveAllElements();
                for (int i = 0; i < nStat; ++i) m_vStats.AddElement(0.0);
            }
            for (int i = 0; i < nStat; ++i) m_vStats.begin()[i] = pIO->ReadDouble();
            // A file with fewer statistics leaves the last slots without a value. They are set to
            // 0, so that a table used before does not mix in numbers of its former model. If there
            // were 20 slots and the file had 18, slots 18 and 19 would be cleared.
            for (int i = nStat; i < NUM_DOUBLES; ++i) m_vStats.begin()[i] = 0.0;
            const int16_t nCount = pIO->ReadShort();
            CheckHeadCount(nCount);
            // The counts follow the same scheme as the statistics: grow if needed, read, clear the
            // rest.
            if (nCount > GetNumCounts()) {
                m_vCounts.RemoveAllElements();
                for (int i = 0; i < nCount; ++i) m_vCounts.AddElement(0);
            }
            for (int i = 0; i < nCount; ++i) m_vCounts.begin()[i] = pIO->ReadShort();
            for (int i = nCount; i < NUM_SHORTS; ++i) m_vCounts.begin()[i] = 0;
        }

        const bool bNewEst = dFileVersion >= 4.05;
        const int16_t nEst = pIO->ReadShort();
        // The element size follows the version, so ten estimates stand for 410 bytes from 4.05 and
        // 250 before. The check goes ahead of ResizeList, which would otherwise build elements for
        // a count nobody had tested.
        CheckStoredCount(pIO, nEst, bNewEst ? 41 : 25, "bendmark estimate");
        ResizeList(m_vBendmarks, nEst);
        for (bmEstValue& v : m_vBendmarks) v.Read(pIO, dFileVersion);

        const int16_t nSeg = pIO->ReadShort();
        CheckStoredCount(pIO, nSeg, bNewEst ? 123 : 107, "line segment");
        ResizeList(m_vSegments, nSeg);
        for (bmLineSegment& s : m_vSegments) s.Read(pIO, dFileVersion);

        // Blocks that an older file lacks are skipped, not cleared: this one before 3.41, the AAPC
        // values before 4.05 and the flags before 4.702. To get empty lists and default flags for
        // them, read into a newly built table.
        if (dFileVersion >= 3.41) {
            const int16_t nPar = pIO->ReadShort();
            CheckStoredCount(pIO, nPar, bNewEst ? 123 : 107, "parallel line segment");
            ResizeList(m_vParallelSegments, nPar);
            for (bmLineSegment& s : m_vParallelSegments) s.Read(pIO, dFileVersion);
        }

        const int16_t nDiff = pIO->ReadShort();
        CheckStoredCount(pIO, nDiff, 33, "slope difference");
        ResizeList(m_vSlopeDiffs, nDiff);
        for (bmBetaCoefficient& b : m_vSlopeDiffs) b.Read(pIO);

        // Graph before covariance, the order Write uses. Both have the same stored form, so
        // swapped calls would raise no error by themselves and just exchange the contents.
        ReadMatrix(pIO, m_mGraph, "graph matrix");
        ReadMatrix(pIO, m_mCovar, "covariance matrix");

        if (dFileVersion >= 4.05) {
            const int16_t nAAPC = pIO->ReadShort();
            CheckStoredCount(pIO, nAAPC, 69, "AAPC value");
            ResizeList(m_vAAPCs, nAAPC);
            for (bmAAPCValue& a : m_vAAPCs) a.Read(pIO, dFileVersion);
        }
        if (dFileVersion >= 4.702) {
            m_bPassedMADWD = pIO->ReadBool();
            m_bSecondModel = pIO->ReadBool();
        }
    } catch (BmException&) {
        // Has to stay ahead of the handlers below. They would replace the exception with a new one
        // and lose the call path gathered by the record that failed.
        throw;
    } catch (std::exception& e) {
        // Turns other exceptions, such as a failed allocation, into a BmException, so that the
        // outer handler can add the call path and callers deal with one type.
        BmException::Generate(e.what(), "bmTable");
    } catch (...) {
        BmException::Generate("Internal system error occured.", "bmTable");
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmTable");
    throw;
}

// Takes no version, because it assumes the newest layout with parallel segments, AAPC values and
// both flags; the caller has to make sure of that, as an older record would be stepped through
// with wrong sizes. Statistics, counts, lists and covariance matrix of this table stay as they
// were and do not describe the model passed over.
void bmTable::ReadOutline(BmIO_File* pIO)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmTable");
    const int16_t nStat = pIO->ReadShort();
    CheckHeadCount(nStat);
    SkipList(pIO, nStat, 8, "model statistic");
    const int16_t nCount = pIO->ReadShort();
    CheckHeadCount(nCount);
    SkipList(pIO, nCount, 2, "model count");
    // The count is read while the arguments are evaluated, so SkipList starts at the first element
    // and not at the count.
    SkipList(pIO, pIO->ReadShort(), kEstimateBytes, "bendmark estimate");
    SkipList(pIO, pIO->ReadShort(), kSegmentBytes, "line segment");
    SkipList(pIO, pIO->ReadShort(), kSegmentBytes, "parallel line segment");
    SkipList(pIO, pIO->ReadShort(), kCoefficientBytes, "slope difference");
    for (Matrix* m : {&m_mGraph, &m_mCovar}) {
        const int32_t iCols = pIO->ReadInt();
        const int32_t iRows = pIO->ReadInt();
        CheckStoredCount(pIO, iCols, 0, "matrix");
        CheckStoredCount(pIO, iRows, 0, "matrix");
        SkipList(pIO, static_cast<int64_t>(iRows) * iCols, 8, "matrix value");
        // Just the graph matrix gets its stored shape, filled with zeros in place of the skipped
        // values, so its row and column numbers can be used. The covariance matrix is passed over
        // entirely.
        if (m == &m_mGraph) {
            m->ReSize(iRows, iCols);
            *m = 0.0;
        }
    }
    SkipList(pIO, pIO->ReadShort(), kAAPCBytes, "AAPC value");
    // The flags end the record. Reading them also leaves the file just behind this model, where
    // Read would have left it.
    m_bPassedMADWD = pIO->ReadBool();
    m_bSecondModel = pIO->ReadBool();
} catch (BmException& e) {
    e.AddCallpath("ReadOutline()", "bmTable");
    throw;
}

void bmTable::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmTable");
    // Every 16-bit count is checked before the first byte, so a refused model leaves
    // no partial record behind.
    const int16_t nStat = ShortCount(m_vStats.GetNumElements(), "number of model statistics");
    // Uses the real length of the vector, which may be above NUM_SHORTS after reading a file with
    // more counts.
    const int16_t nCount = ShortCount(m_vCounts.GetNumElements(), "number of model counts");
    const int16_t nEst = ShortCount(m_vBendmarks.GetNumElements(), "number of bendmark estimates");
    const int16_t nSeg = ShortCount(m_vSegments.GetNumElements(), "number of line segments");
    const int16_t nPar = ShortCount(m_vParallelSegments.GetNumElements(), "number of parallel line segments");
    const int16_t nDiff = ShortCount(m_vSlopeDiffs.GetNumElements(), "number of slope differences");
    const int16_t nAAPC = ShortCount(m_vAAPCs.GetNumElements(), "number of AAPC values");

    // From here on the sequence has to match Read and ReadOutline block by block. Each list is
    // preceded by its 16-bit count, written even when it is 0, because the readers have no other
    // way to tell where a block ends.
    pIO->WriteShort(nStat);
    for (double d : m_vStats) pIO->WriteDouble(d);
    pIO->WriteShort(nCount);
    for (int16_t n : m_vCounts) pIO->WriteShort(n);
    pIO->WriteShort(nEst);
    for (const bmEstValue& v : m_vBendmarks) v.Write(pIO);
    pIO->WriteShort(nSeg);
    for (const bmLineSegment& s : m_vSegments) s.Write(pIO);
    pIO->WriteShort(nPar);
    for (const bmLineSegment& s : m_vParallelSegments) s.Write(pIO);
    pIO->WriteShort(nDiff);
    for (const bmBetaCoefficient& b : m_vSlopeDiffs) b.Write(pIO);
    WriteMatrix(pIO, m_mGraph);
    WriteMatrix(pIO, m_mCovar);
    pIO->WriteShort(nAAPC);
    for (const bmAAPCValue& a : m_vAAPCs) a.Write(pIO);
    // Both flags are written for every model, in this order, and close the record. A new field
    // would belong behind them, with its own version test in Read and a step in ReadOutline.
    pIO->WriteBool(m_bPassedMADWD);
    pIO->WriteBool(m_bSecondModel);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmTable");
    throw;
}
