// bmFTest and bmCalcData: records, copies, labels, the weight matrix and the result block of the output file.
#include "results/bmCalcData.h"

#include "results/detail/bmBinaryChecks.h"
#include "stats/MatrixOperation.h"

#include <cmath>

using bmResultsDetail::CheckStoredCount;
using bmResultsDetail::LongCount;
using bmResultsDetail::ShortCount;

namespace {

// Smallest stored fitted model: empty head counts, empty lists and two empty matrices.
constexpr int64_t kMinModelBytes = 2 + 2 + 2 + 2 + 2 + 2 + 16;
// Size of one stored F test as bmFTest::Write lays it out: 1 byte for the flag, six doubles (48),
// four longs (16) and two shorts (4), together 69. ReadOutline skips tests by this size, so a new
// field in bmFTest must be added here too.
constexpr int64_t kFTestBytes = 69;

// Drops whatever the list held and fills it with n default elements, which the callers then read
// in place. A zero or negative n leaves an empty list.
template <class T>
void ResizeList(BmVector<T>& v, int32_t n)
{
    v.RemoveAllElements();
    for (int32_t i = 0; i < n; ++i) v.AddElement(T());
}

// Reads up to the terminating NUL. Even an empty text takes that one byte, which is why counts of
// stored texts are checked with a minimum size of 1.
BmString ReadText(BmIO_File* pIO)
{
    BmString s;
    pIO->ReadString(s, '\0');
    return s;
}

// Counterpart of ReadText. The text is passed as a C string, so it ends at its first NUL.
void WriteText(BmIO_File* pIO, const BmString& s) { pIO->WriteString(s.GetCString(), true); }

} // namespace

// ---------------------------------------------------------------- bmFTest

bmFTest::bmFTest(int16_t nNullNumBM, int16_t nAltNumBM) : m_nAltNumBM(nAltNumBM), m_nNullNumBM(nNullNumBM) {}

// Assigning a newly built test puts back every member, including any added later, without a list
// to maintain here.
void bmFTest::Reset() { *this = bmFTest(0, 0); }

// Reads the fields in exactly the order in which Write stores them. The second statistic and its
// p-value are in the file even when the flag says there is none, so the record has a fixed length.
void bmFTest::Read(BmIO_File* pIO)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmFTest");
    m_bSecondStat = pIO->ReadBool();
    m_dAlpha = pIO->ReadDouble();
    m_dF = pIO->ReadDouble();
    m_dSecondF = pIO->ReadDouble();
    m_dPValue = pIO->ReadDouble();
    m_dSecondPValue = pIO->ReadDouble();
    m_dPermPValue = pIO->ReadDouble();
    m_iDenomDF = pIO->ReadLong();
    m_iNumDF[0] = pIO->ReadLong();
    m_iNumDF[1] = pIO->ReadLong();
    m_iNumPerm = pIO->ReadLong();
    // The alternative count comes first in the file, the reverse of the constructor's parameter
    // order.
    m_nAltNumBM = pIO->ReadShort();
    m_nNullNumBM = pIO->ReadShort();
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmFTest");
    throw;
}

// Stores all fields whatever the flag says, so that each test takes kFTestBytes. The order and
// widths are the file format: changing them here means changing Read as well.
void bmFTest::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmFTest");
    pIO->WriteBool(m_bSecondStat);
    pIO->WriteDouble(m_dAlpha);
    pIO->WriteDouble(m_dF);
    pIO->WriteDouble(m_dSecondF);
    pIO->WriteDouble(m_dPValue);
    pIO->WriteDouble(m_dSecondPValue);
    pIO->WriteDouble(m_dPermPValue);
    pIO->WriteLong(m_iDenomDF);
    pIO->WriteLong(m_iNumDF[0]);
    pIO->WriteLong(m_iNumDF[1]);
    pIO->WriteLong(m_iNumPerm);
    pIO->WriteShort(m_nAltNumBM);
    pIO->WriteShort(m_nNullNumBM);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmFTest");
    throw;
}

// ---------------------------------------------------------------- bmCalcData: life cycle

bmCalcData::bmCalcData() { SetDefaults(); }

// A copied record leaves out the clustering step's working lists, so its defaults are set first to
// give the members that copyFrom skips a defined state. Writing such a copy stores empty lists of
// best-fit cluster models, age-group labels and initial groups; use assignment to carry them over.
bmCalcData::bmCalcData(const bmCalcData& other)
{
    SetDefaults();
    copyFrom(other, false);
}

bmCalcData& bmCalcData::operator=(const bmCalcData& other)
{
    // Assigning a record to itself leaves it untouched; otherwise the copy is the whole one,
    // clustering data included.
    if (this != &other) copyFrom(other, true);
    return *this;
}

bmCalcData::~bmCalcData() = default;

// Copies member by member, so a new field is lost in copies until it is added here: above the
// bWhole test if both kinds of copy need it, below it if only assignment does.
void bmCalcData::copyFrom(const bmCalcData& other, bool bWhole)
{
    m_vModels = other.m_vModels;
    m_vFTests = other.m_vFTests;
    m_nBestFit = other.m_nBestFit;
    m_bComparison = other.m_bComparison;
    m_bJumpRun = other.m_bJumpRun;
    m_bComparabilityRun = other.m_bComparabilityRun;
    m_bGoodCohort = other.m_bGoodCohort;
    m_bCovarianceGiven = other.m_bCovarianceGiven;
    m_sBadDescription = other.m_sBadDescription;
    m_sMarkedBadDescription = other.m_sMarkedBadDescription;
    m_sLabel = other.m_sLabel;
    m_vLabelParts = other.m_vLabelParts;
    m_dPHI = other.m_dPHI;
    m_iSelTest = other.m_iSelTest;
    m_nBICBest = other.m_nBICBest;
    m_nBIC3Best = other.m_nBIC3Best;
    m_dBICDelta = other.m_dBICDelta;
    m_dBIC3Delta = other.m_dBIC3Delta;
    m_dThreshold = other.m_dThreshold;
    m_dDValue = other.m_dDValue;
    m_vVarCovar = other.m_vVarCovar;
    // The weight matrix goes with the "covariance given" flag in both copies.
    m_pWeight = other.m_pWeight ? std::make_unique<Matrix>(*other.m_pWeight) : nullptr;
    m_bPointFiveAdded = other.m_bPointFiveAdded;
    m_bMADWD = other.m_bMADWD;
    m_dMADWDPsi = other.m_dMADWDPsi;
    m_vMADWDResults = other.m_vMADWDResults;
    m_dEta = other.m_dEta;
    m_iCohortNumber = other.m_iCohortNumber;
    m_bClusterFlag = other.m_bClusterFlag;
    m_iBestNumClusters = other.m_iBestNumClusters;
    m_vGroupRanges = other.m_vGroupRanges;
    m_vQValues = other.m_vQValues;
    m_iClusterFirst = other.m_iClusterFirst;
    m_iClusterLast = other.m_iClusterLast;
    m_dClusterQ = other.m_dClusterQ;
    m_vPartitions = other.m_vPartitions;
    m_vPermResults = other.m_vPermResults;
    m_ActionData = other.m_ActionData;
    m_MDWDInfo = other.m_MDWDInfo;
    m_vOriginalGroupLabels = other.m_vOriginalGroupLabels;
    if (!bWhole) return;
    // Only assignment carries the clustering step's working lists and shared data.
    m_vAdjFormats1 = other.m_vAdjFormats1;
    m_vAdjFormats2 = other.m_vAdjFormats2;
    m_vInitialCompression = other.m_vInitialCompression;
    m_vClusterTexts = other.m_vClusterTexts;
    m_sClusterText = other.m_sClusterText;
    // The list holds shared pointers, so after an assignment both records refer to the same model
    // objects. The weight matrix and the cluster MADWD data, in contrast, are duplicated.
    m_vBestFitModels = other.m_vBestFitModels;
    m_vClusterAgeGroupLabels = other.m_vClusterAgeGroupLabels;
    m_pClusterMADWD = other.m_pClusterMADWD ? std::make_unique<bmClusterMADWD>(*other.m_pClusterMADWD) : nullptr;
}

// Sets the scalar members and frees the two owned objects, but does not touch the lists. The value
// -1 marks a choice or index that has not been made, since 0 is a possible one.
void bmCalcData::SetDefaults()
{
    m_pWeight.reset();
    m_pClusterMADWD.reset();
    m_nBestFit = -1;
    m_bComparison = false;
    m_bJumpRun = false;
    m_bComparabilityRun = false;
    // A cohort counts as usable until something says otherwise.
    m_bGoodCohort = true;
    m_bCovarianceGiven = false;
    m_dPHI = 0.0;
    m_iSelTest = -1;
    m_nBICBest = -1;
    m_nBIC3Best = -1;
    m_dBICDelta = m_dBIC3Delta = m_dThreshold = m_dDValue = 0.0;
    m_bPointFiveAdded = false;
    m_bMADWD = false;
    m_dMADWDPsi = 0.0;
    m_dEta = 0.0;
    m_bClusterFlag = false;
    m_iBestNumClusters = 0;
    m_iClusterFirst = -1;
    m_iClusterLast = -1;
    m_dClusterQ = 0.0;
    m_iCohortNumber = -1;
}

// The lists are emptied here because SetDefaults handles only the scalars and the owned objects.
void bmCalcData::Reset()
{
    ReleaseOwned();
    m_vModels.RemoveAllElements();
    m_vFTests.RemoveAllElements();
    m_vOriginalGroupLabels.RemoveAllElements();
    SetDefaults();
}

void bmCalcData::ReleaseOwned()
{
    m_pWeight.reset();
    m_pClusterMADWD.reset();
}

// ---------------------------------------------------------------- models and tests

void bmCalcData::AddModel(const bmTable& model) { m_vModels.AddElement(model); }
// The order of adding matters: IsComparisonParallel takes the last test in the list as the one to
// judge by.
void bmCalcData::AddFTest(const bmFTest& test) { m_vFTests.AddElement(test); }

// Takes a position in the list, not a number of bendmarks; GetBestFitModelIndex converts the one
// into the other. A position below 0 or past the end raises an exception that names the position
// and the model count.
const bmTable& bmCalcData::GetModel(int iIndex) const
try {
    if (iIndex < 0 || iIndex >= GetNumModels()) {
        BmString s("Requested model number:  ");
        s << iIndex << " is not a valid model number for this cohort.  The number of models for the cohort is:  "
          << GetNumModels();
        BmException::Generate(s.GetCString(), "const bmTable& bmCalcData::GetModel(int iIndex) const");
    }
    return m_vModels.GetElement(static_cast<uint32_t>(iIndex));
} catch (BmException& e) {
    e.AddCallpath("GetModel()", "bmCalcData");
    throw;
}

// Borrows the range check and error text of the const version. Casting the const away is allowed
// because this overload is only called on a record that is not const.
bmTable& bmCalcData::GetModel(int iIndex)
{
    return const_cast<bmTable&>(static_cast<const bmCalcData*>(this)->GetModel(iIndex));
}

const bmFTest& bmCalcData::GetFTest(int iIndex) const
try {
    if (iIndex >= GetNumFTests()) {
        BmString s("Requested FTest index  (");
        s << iIndex << " is beyond the number of F Tests:  " << GetNumFTests();
        BmException::Generate(s.GetCString(), "const bmTable& bmCalcData::GetFTest(int iIndex) const");
    }
    return m_vFTests.GetElement(static_cast<uint32_t>(iIndex));
} catch (BmException& e) {
    e.AddCallpath("GetFTest()", "bmCalcData");
    throw;
}

// m_nBestFit is a number of bendmarks, so the first model's number is subtracted to get a
// position. If the models start at 1 bendmark and the best has 3, the position is 2. This relies
// on the models being held in steps of one bendmark. With no models, or a position outside the
// list, the result is -1, which callers must test before using GetModel.
int bmCalcData::GetBestFitModelIndex() const
{
    if (GetNumModels() == 0) return -1;
    const int iPosition = m_nBestFit - m_vModels.GetElement(0).GetNumBendmarks();
    return (iPosition >= 0 && iPosition < GetNumModels()) ? iPosition : -1;
}

// Parallel means that the last F test did not reject: its permutation p-value must lie strictly
// above alpha. With alpha 0.05, a p-value of 0.20 gives true and one of exactly 0.05 gives false.
// An unusable cohort is reported as not parallel without looking at its tests.
bool bmCalcData::IsComparisonParallel() const
try {
    if (!m_bGoodCohort) return false;
    const bmFTest& test = GetFTest(GetNumFTests() - 1);
    return test.GetPermPVal() > test.GetAlpha();
} catch (BmException& e) {
    e.AddCallpath("IsComparisonParallel()", "bmCalcData");
    throw;
}

// ---------------------------------------------------------------- texts and labels

void bmCalcData::SetCohortBadDescription(BmString sText)
try {
    m_sBadDescription = sText;
    // The marked form is always derived from the plain one, so only the plain text needs to be
    // stored in the file; reading it passes through this method again.
    m_sMarkedBadDescription = "** ";
    m_sMarkedBadDescription << sText;
} catch (BmException& e) {
    e.AddCallpath("SetCohortBadDescription()", "bmCalcData");
    throw;
}

const char* bmCalcData::joinLabels(int iCount) const
{
    m_sLabel.Clear();
    for (int i = 0; i < iCount; ++i) {
        if (i > 0) m_sLabel << " \\ ";
        m_sLabel << m_vLabelParts.GetElement(static_cast<uint32_t>(i));
    }
    return m_sLabel.GetCString();
}

const char* bmCalcData::GetCohortLabelFull() const
try {
    return joinLabels(static_cast<int>(m_vLabelParts.GetNumElements()));
} catch (BmException& e) {
    e.AddCallpath("GetCohortLabelFull()", "bmCalcData");
    throw;
}

const char* bmCalcData::GetCohortLabelAllButLastByVar() const
try {
    const int n = static_cast<int>(m_vLabelParts.GetNumElements());
    // With a single part, or none, nothing is left before the last one and the label is empty.
    return joinLabels(n > 1 ? n - 1 : 0);
} catch (BmException& e) {
    e.AddCallpath("GetCohortLabelAllButLastByVar()", "bmCalcData");
    throw;
}

// A negative i asks for the last part, any other value for the part at that position, which must
// exist.
const char* bmCalcData::GetCohortLabelLastVar(int i) const
try {
    m_sLabel.Clear();
    const int n = static_cast<int>(m_vLabelParts.GetNumElements());
    // Without this test a record with no parts would ask for element n - 1 = -1.
    if (n == 0) return m_sLabel.GetCString();
    m_sLabel = m_vLabelParts.GetElement(static_cast<uint32_t>(i < 0 ? n - 1 : i));
    return m_sLabel.GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetCohortLabelLastVar()", "bmCalcData");
    throw;
}

// Replaces the parts only. The joined text is built anew on each request, so it needs no update
// here.
void bmCalcData::SetCohortLabel(BmVector<BmString> vParts)
try {
    m_vLabelParts = vParts;
} catch (BmException& e) {
    e.AddCallpath("SetCohortLabel()", "bmCalcData");
    throw;
}

// ---------------------------------------------------------------- covariance and clustering

void bmCalcData::SetVarianceCovarianceMatrix(const BmVector<BmVector<double>>& vMatrix, const Matrix* pDependent,
                                             bool bLogScale)
try {
    // Everything is checked before the record changes: a refused matrix never leaves
    // the "covariance given" flag without its weight matrix.
    if (pDependent == nullptr) BmException::Generate("No dependent values were given.", "bmCalcData");
    const int32_t n = static_cast<int32_t>(vMatrix.GetNumElements());
    for (const BmVector<double>& row : vMatrix)
        if (static_cast<int32_t>(row.GetNumElements()) != n)
            BmGenerateExceptionf("The variance-covariance matrix of %d rows has a row of %d values; it must be square.",
                                 "bmCalcData", static_cast<int>(n), static_cast<int>(row.GetNumElements()));
    // There must be a dependent value for each matrix row. More values than rows are accepted, and
    // the surplus is not used.
    if (pDependent->Nrows() < n)
        BmGenerateExceptionf("The variance-covariance matrix has %d rows, but only %d dependent values were given.",
                             "bmCalcData", static_cast<int>(n), static_cast<int>(pDependent->Nrows()));
    std::vector<double> d(static_cast<size_t>(n));
    // Matrix elements are numbered from 1 and the vector from 0, hence the shift by one. The
    // values are taken from column 1.
    for (int32_t k = 1; k <= n; ++k) d[static_cast<size_t>(k - 1)] = (*pDependent)(k, 1);
    // Lets the loops below use the matrix library's numbering from 1 on a nested list that counts
    // from 0.
    auto V = [&](int32_t i, int32_t j) {
        return vMatrix.GetElement(static_cast<uint32_t>(i - 1)).GetElement(static_cast<uint32_t>(j - 1));
    };
    // Only the diagonal and the upper triangle are filled from the input; the symmetric type
    // supplies the other half. A lower triangle that differs from the upper one has no effect on
    // the weights.
    SymmetricMatrix B(n);
    if (bLogScale) {
        // The dependent values are logarithms, so exp brings back the original scale on which the
        // variances were given. The variance of ln(y) is approximated by var(y) / y^2: for y = 10
        // and a variance of 4 the entry becomes 4 / 100 = 0.04.
        for (double& x : d) x = std::exp(x);
        for (int32_t i = 1; i <= n; ++i) {
            const double di = d[static_cast<size_t>(i - 1)];
            B(i, i) = V(i, i) / (di * di);
            for (int32_t j = i + 1; j <= n; ++j) {
                const double vij = V(i, j);
                // A covariance is divided by both values: 2 with y values of 10 and 20 gives 2 /
                // 200 = 0.01. A zero covariance is kept as an exact 0 without dividing, which
                // avoids 0 / 0 if a product has shrunk to zero.
                B(i, j) = vij != 0.0 ? vij / (di * d[static_cast<size_t>(j - 1)]) : 0.0;
            }
        }
    } else {
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = i; j <= n; ++j) B(i, j) = V(i, j);
    }
    auto pWeight = std::make_unique<Matrix>(n, n);
    int16_t iRank = 0;
    // A generalized inverse also exists for a singular matrix, where an ordinary one does not. The
    // rank is a required output argument and is not used further.
    MatrixOperation::generalizedInverse(B, *pWeight, iRank);
    // The record changes only from here on, after the inversion has succeeded. The matrix is kept
    // as it was given, on its original scale; the log scaling goes into the weights alone.
    m_vVarCovar = vMatrix;
    m_pWeight = std::move(pWeight);
    m_bCovarianceGiven = true;
} catch (BmException& e) {
    e.AddCallpath("SetVarianceCovarianceMatrix()", "bmCalcData");
    throw;
}

void bmCalcData::SetClusterMDWD(const bmClusterMADWD* pMADWD)
try {
    // A null argument means nothing to set and leaves any data already held in place; it does not
    // clear it.
    if (pMADWD == nullptr) return;
    // The record keeps its own copy, so the caller remains responsible for the object it passed.
    m_pClusterMADWD = std::make_unique<bmClusterMADWD>(*pMADWD);
} catch (BmException& e) {
    e.AddCallpath("SetClusterMDWD()", "bmCalcData");
    throw;
}

// ---------------------------------------------------------------- result block

void bmCalcData::WriteClusteringMinMax(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCalcData");
    // The count comes first so that the reader knows how many groups of one text and three doubles
    // follow.
    pIO->WriteLong(LongCount(m_vInitialCompression.GetNumElements(), "number of initial cluster groups"));
    for (const bmAdjustVarFormat& f : m_vInitialCompression) {
        WriteText(pIO, f.sLabel);
        pIO->WriteDouble(f.dMinCount);
        pIO->WriteDouble(f.dAvgCount);
        pIO->WriteDouble(f.dMaxCount);
    }
} catch (BmException& e) {
    e.AddCallpath("WriteClusteringMinMax(BmIO_File* pIO)", "bmCalcData");
    throw;
}

// Mirrors WriteClusteringMinMax field by field. Read calls it in the middle of the clustering
// block, so it must consume exactly what the writer put there.
void bmCalcData::ReadClusteringMinMax(BmIO_File* pIO)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCalcData");
    const int32_t g = pIO->ReadLong();
    // The smallest possible group has an empty label (1 byte) and three doubles (24 bytes). The
    // count is checked before the old list is cleared, so a refused count leaves that list as it
    // was.
    CheckStoredCount(pIO, g, 1 + 24, "initial cluster group");
    m_vInitialCompression.RemoveAllElements();
    for (int32_t i = 0; i < g; ++i) {
        bmAdjustVarFormat f;
        f.sLabel = ReadText(pIO);
        f.dMinCount = pIO->ReadDouble();
        f.dAvgCount = pIO->ReadDouble();
        f.dMaxCount = pIO->ReadDouble();
        m_vInitialCompression.AddElement(f);
    }
} catch (BmException& e) {
    e.AddCallpath("ReadClusteringMinMax(BmIO_File* pIO)", "bmCalcData");
    throw;
}

// Stores the record in the newest layout, with no version switch. Read takes the same fields in
// the same order, and ReadOutline does so for the first part, so a field added here needs a
// matching step in both if it falls within their range.
void bmCalcData::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCalcData");

    // Everything that goes into a 16-bit count, and the shapes the reader relies on,
    // is checked before the first byte: a refused record leaves no partial block.
    const int16_t nModels = ShortCount(m_vModels.GetNumElements(), "number of models of a cohort");
    const int16_t nTests = ShortCount(m_vFTests.GetNumElements(), "number of F tests of a cohort");
    const int16_t nParts = ShortCount(m_vLabelParts.GetNumElements(), "number of cohort label parts");
    const int16_t nCov = ShortCount(m_vVarCovar.GetNumElements(), "dimension of the variance-covariance matrix");
    // The file holds one dimension n followed by n times n values. A row of another length would
    // shift everything read after it.
    for (const BmVector<double>& row : m_vVarCovar)
        if (row.GetNumElements() != m_vVarCovar.GetNumElements())
            BmGenerateExceptionf("Cannot write the output file: the variance-covariance matrix of %d rows has a row of "
                                 "%d values; it must be square.",
                                 "Error", static_cast<int>(nCov), static_cast<int>(row.GetNumElements()));
    const int16_t nRows = ShortCount(m_vMADWDResults.GetNumElements(), "number of MADWD result rows");
    const int16_t nCols =
        nRows == 0 ? 0 : ShortCount(m_vMADWDResults.GetElement(0).GetNumElements(), "number of MADWD result columns");
    // Rows and columns are stored as one pair of counts for the whole table, so the length of the
    // first row has to hold for all of them.
    for (const BmVector<double>& row : m_vMADWDResults)
        if (static_cast<int>(row.GetNumElements()) != nCols)
            BmGenerateExceptionf("Cannot write the output file: a MADWD result row has %d values, the first row %d; "
                                 "all rows must have the same length.",
                                 "Error", static_cast<int>(row.GetNumElements()), static_cast<int>(nCols));
    // The cluster count doubles as the number of stored group ranges, because no separate count is
    // written for them. If the two differed, the reader would take the wrong number of ranges.
    if (m_iBestNumClusters < 0 || static_cast<int64_t>(m_vGroupRanges.GetNumElements()) != m_iBestNumClusters)
        BmGenerateExceptionf("Cannot write the output file: %d cluster group ranges are held for %d clusters.", "Error",
                             static_cast<int>(m_vGroupRanges.GetNumElements()), static_cast<int>(m_iBestNumClusters));
    // The first two values of each range are what gets written, so a shorter range could not be
    // stored.
    for (const BmVector<int32_t>& range : m_vGroupRanges)
        if (range.GetNumElements() < 2)
            BmGenerateExceptionf("Cannot write the output file: a cluster group range holds %d values, it needs 2.",
                                 "Error", static_cast<int>(range.GetNumElements()));
    const int16_t nBest = ShortCount(m_vBestFitModels.GetNumElements(), "number of best-fit cluster models");

    pIO->WriteShort(m_nBestFit);
    pIO->WriteDouble(m_dPHI);
    pIO->WriteShort(nModels);
    for (const bmTable& m : m_vModels) m.Write(pIO);
    pIO->WriteShort(nTests);
    for (const bmFTest& t : m_vFTests) t.Write(pIO);
    pIO->WriteBool(m_bComparison);
    pIO->WriteBool(m_bGoodCohort);
    WriteText(pIO, m_sBadDescription);
    pIO->WriteShort(nParts);
    for (const BmString& s : m_vLabelParts) WriteText(pIO, s);
    pIO->WriteBool(m_bJumpRun);
    pIO->WriteBool(m_bComparabilityRun);
    pIO->WriteBool(m_bPointFiveAdded);
    pIO->WriteLong(m_iSelTest);
    pIO->WriteShort(m_nBICBest);
    pIO->WriteShort(m_nBIC3Best);
    pIO->WriteDouble(m_dBICDelta);
    pIO->WriteDouble(m_dBIC3Delta);
    pIO->WriteDouble(m_dThreshold);
    pIO->WriteDouble(m_dDValue);
    pIO->WriteShort(nCov);
    for (const BmVector<double>& row : m_vVarCovar)
        for (double d : row) pIO->WriteDouble(d);
    pIO->WriteBool(m_bMADWD);
    pIO->WriteDouble(m_dMADWDPsi);
    pIO->WriteShort(nRows);
    pIO->WriteShort(nCols);
    for (const BmVector<double>& row : m_vMADWDResults)
        for (double d : row) pIO->WriteDouble(d);
    pIO->WriteDouble(m_dEta);
    // The reader uses this number again further on, when it comes to the group ranges after the
    // cluster Q value.
    pIO->WriteLong(m_iBestNumClusters);
    pIO->WriteBool(m_bClusterFlag);
    pIO->WriteLong(m_iClusterFirst);
    pIO->WriteLong(m_iClusterLast);
    WriteText(pIO, m_sClusterText);
    pIO->WriteDouble(m_dClusterQ);
    for (const BmVector<int32_t>& range : m_vGroupRanges) {
        pIO->WriteLong(range.GetElement(0));
        pIO->WriteLong(range.GetElement(1));
    }
    WriteClusteringMinMax(pIO);
    pIO->WriteLong(LongCount(m_vClusterAgeGroupLabels.GetNumElements(), "number of cluster age-group label lists"));
    for (const BmVector<BmString>& labels : m_vClusterAgeGroupLabels) {
        pIO->WriteLong(LongCount(labels.GetNumElements(), "number of cluster age-group labels"));
        for (const BmString& s : labels) WriteText(pIO, s);
    }
    pIO->WriteShort(nBest);
    for (const std::shared_ptr<bmTable>& p : m_vBestFitModels) {
        // The best-fit models are held by pointer, and an empty pointer has no content that the
        // reader could rebuild.
        if (!p) BmException::Generate("Cannot write the output file: a best-fit cluster model is missing.", "Error");
        p->Write(pIO);
    }
    pIO->WriteLong(m_iCohortNumber);
    pIO->WriteLong(LongCount(m_vOriginalGroupLabels.GetNumElements(), "number of pre-clustering group labels"));
    for (const BmString& s : m_vOriginalGroupLabels) WriteText(pIO, s);
    // This flag tells the reader whether a cluster MADWD block follows; it is written in both
    // cases.
    pIO->WriteBool(m_pClusterMADWD != nullptr);
    if (m_pClusterMADWD) m_pClusterMADWD->Write(pIO);
    pIO->Flush();
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmCalcData");
    throw;
}

// The best fit, the scale parameter where the record holds one, and as many models (still
// to be read) as the checked count gives.
void bmCalcData::readBestFitAndModelCount(BmIO_File* pIO, double dFileVersion, double dProgVersion)
{
    m_nBestFit = pIO->ReadShort();
    // The scale parameter sits between the best fit and the model count, and StoresPHI decides
    // from both versions whether it is there. A wrong answer would shift all later reads by 8
    // bytes. Where it is not stored, m_dPHI keeps its value.
    if (StoresPHI(dFileVersion, dProgVersion)) m_dPHI = pIO->ReadDouble();
    const int16_t nModels = pIO->ReadShort();
    // The count is checked before any model is created, so a damaged one cannot cause a huge list.
    // The minimum of 28 bytes per model is six shorts plus 16 bytes for two empty matrices.
    CheckStoredCount(pIO, nModels, kMinModelBytes, "model");
    ResizeList(m_vModels, nModels);
}

// Shared by Read, which goes on to read the tests, and ReadOutline, which steps over them.
int16_t bmCalcData::readFTestCount(BmIO_File* pIO)
{
    const int16_t nTests = pIO->ReadShort();
    CheckStoredCount(pIO, nTests, kFTestBytes, "F test");
    return nTests;
}

// The comparison and good flags, the text of an unusable cohort and the label parts.
void bmCalcData::readCohortTexts(BmIO_File* pIO)
{
    m_bComparison = pIO->ReadBool();
    m_bGoodCohort = pIO->ReadBool();
    // Sets the plain and the marked description together, as the file holds only the plain one.
    SetCohortBadDescription(ReadText(pIO));
    const int16_t nParts = pIO->ReadShort();
    CheckStoredCount(pIO, nParts, 1, "cohort label part");
    BmVector<BmString> vParts;
    for (int i = 0; i < nParts; ++i) vParts.AddElement(ReadText(pIO));
    SetCohortLabel(vParts);
}

// What the model selection stored: the test, the BIC choices and their values.
void bmCalcData::readSelection(BmIO_File* pIO)
{
    // The order and widths here must match the selection fields in Write: one long, two shorts and
    // four doubles.
    m_iSelTest = pIO->ReadLong();
    m_nBICBest = pIO->ReadShort();
    m_nBIC3Best = pIO->ReadShort();
    m_dBICDelta = pIO->ReadDouble();
    m_dBIC3Delta = pIO->ReadDouble();
    m_dThreshold = pIO->ReadDouble();
    m_dDValue = pIO->ReadDouble();
}

// Reads a record's summary without loading the F tests or the covariance values. Apart from the
// scale parameter it takes the fields without version tests, so it needs a file version of at
// least 4.802, from which all of them are stored. It ends after the MADWD psi value, not at the
// end of the record, so the caller must position the file before reading on.
void bmCalcData::ReadOutline(BmIO_File* pIO, double dFileVersion, double dProgVersion)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCalcData");
    *this = bmCalcData();
    readBestFitAndModelCount(pIO, dFileVersion, dProgVersion);
    for (bmTable& m : m_vModels) m.ReadOutline(pIO);
    const int16_t nTests = readFTestCount(pIO);
    // F tests have a fixed size and can be skipped in one step: three tests move the position by 3
    // * 69 = 207 bytes.
    if (nTests > 0) pIO->Seek(static_cast<int32_t>(pIO->Tell() + nTests * kFTestBytes));
    readCohortTexts(pIO);
    m_bJumpRun = pIO->ReadBool();
    m_bComparabilityRun = pIO->ReadBool();
    m_bPointFiveAdded = pIO->ReadBool();
    readSelection(pIO);
    const int16_t nCov = pIO->ReadShort();
    CheckStoredCount(pIO, nCov, 0, "variance-covariance dimension");
    // A dimension of 100 stands for 10,000 values, or 80,000 bytes. The 64-bit product matters
    // because the largest 16-bit dimension squared and multiplied by 8 no longer fits in 32 bits.
    CheckStoredCount(pIO, static_cast<int64_t>(nCov) * nCov, 8, "variance-covariance value");
    if (nCov > 0) pIO->Seek(static_cast<int32_t>(pIO->Tell() + static_cast<int64_t>(nCov) * nCov * 8));
    m_bMADWD = pIO->ReadBool();
    m_dMADWDPsi = pIO->ReadDouble();
} catch (BmException& e) {
    e.AddCallpath("ReadOutline()", "bmCalcData");
    throw;
}

// Reads a whole record, taking each block only if the file version has it. Unlike ReadOutline it
// does not start from an empty record: what an older file lacks keeps its present value, so call
// it on a new record. The inner try turns foreign exceptions into a BmException, and the outer one
// adds the call path.
void bmCalcData::Read(BmIO_File* pIO, double dFileVersion, double dProgVersion)
try {
    try {
        if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCalcData");
        readBestFitAndModelCount(pIO, dFileVersion, dProgVersion);
        for (bmTable& m : m_vModels) m.Read(pIO, dFileVersion);
        ResizeList(m_vFTests, readFTestCount(pIO));
        for (bmFTest& t : m_vFTests) t.Read(pIO);

        // The comparison is strict: a file of version 3.3 itself does not hold these texts.
        if (dFileVersion > 3.3) readCohortTexts(pIO);
        if (dFileVersion >= 4.321) {
            m_bJumpRun = pIO->ReadBool();
            m_bComparabilityRun = pIO->ReadBool();
        }
        if (dFileVersion >= 4.402) m_bPointFiveAdded = pIO->ReadBool();
        if (dFileVersion >= 4.6) readSelection(pIO);
        // The blocks follow their position in the file, not their age: the covariance block of
        // 4.802 lies before the MADWD block of 4.702. A file of version 4.702 skips this one and
        // reads the next, so the two must not be reordered.
        if (dFileVersion >= 4.802) {
            const int16_t n = pIO->ReadShort();
            CheckStoredCount(pIO, n, 0, "variance-covariance dimension");
            m_vVarCovar.RemoveAllElements();
            if (n > 0) {
                CheckStoredCount(pIO, static_cast<int64_t>(n) * n, 8, "variance-covariance value");
                for (int i = 0; i < n; ++i) {
                    BmVector<double> row;
                    for (int j = 0; j < n; ++j) row.AddElement(pIO->ReadDouble());
                    m_vVarCovar.AddElement(row);
                }
            }
        }
        if (dFileVersion >= 4.702) {
            m_bMADWD = pIO->ReadBool();
            m_dMADWDPsi = pIO->ReadDouble();
            // Rows and columns are checked on their own first, then their product as the number of
            // 8-byte values. Three rows of four values, for example, need 96 bytes.
            const int16_t r = pIO->ReadShort();
            const int16_t c = pIO->ReadShort();
            CheckStoredCount(pIO, r, 0, "MADWD result row");
            CheckStoredCount(pIO, c, 0, "MADWD result column");
            m_vMADWDResults.RemoveAllElements();
            // Rows of no values are rows all the same, as the writer stored them.
            if (r > 0) {
                CheckStoredCount(pIO, static_cast<int64_t>(r) * c, 8, "MADWD result value");
                for (int i = 0; i < r; ++i) {
                    BmVector<double> row;
                    for (int j = 0; j < c; ++j) row.AddElement(pIO->ReadDouble());
                    m_vMADWDResults.AddElement(row);
                }
            }
        }
        if (dFileVersion >= 5.0) {
            m_dEta = pIO->ReadDouble();
            m_iBestNumClusters = pIO->ReadLong();
            m_bClusterFlag = pIO->ReadBool();
            m_iClusterFirst = pIO->ReadLong();
            m_iClusterLast = pIO->ReadLong();
            m_sClusterText = ReadText(pIO);
            m_dClusterQ = pIO->ReadDouble();
            // Each range consists of two 4-byte longs. The count was read several fields earlier,
            // and it is checked here, where the ranges begin.
            CheckStoredCount(pIO, m_iBestNumClusters, 8, "cluster group range");
            m_vGroupRanges.RemoveAllElements();
            for (int32_t i = 0; i < m_iBestNumClusters; ++i) {
                BmVector<int32_t> range;
                range.AddElement(pIO->ReadLong());
                range.AddElement(pIO->ReadLong());
                m_vGroupRanges.AddElement(range);
            }
            ReadClusteringMinMax(pIO);
            const int32_t a = pIO->ReadLong();
            // Each label list starts with its own 4-byte count, so even an empty list takes 4
            // bytes.
            CheckStoredCount(pIO, a, 4, "cluster age-group label list");
            m_vClusterAgeGroupLabels.RemoveAllElements();
            for (int32_t i = 0; i < a; ++i) {
                const int32_t m = pIO->ReadLong();
                CheckStoredCount(pIO, m, 1, "cluster age-group label");
                BmVector<BmString> labels;
                for (int32_t j = 0; j < m; ++j) labels.AddElement(ReadText(pIO));
                m_vClusterAgeGroupLabels.AddElement(labels);
            }
            const int16_t b = pIO->ReadShort();
            CheckStoredCount(pIO, b, kMinModelBytes, "best-fit cluster model");
            m_vBestFitModels.RemoveAllElements();
            for (int i = 0; i < b; ++i) {
                // Every model gets its own object; reusing one pointer would leave all entries
                // showing the last model read.
                auto p = std::make_shared<bmTable>();
                p->Read(pIO, dFileVersion);
                m_vBestFitModels.AddElement(p);
            }
            m_iCohortNumber = pIO->ReadLong();
            const int32_t o = pIO->ReadLong();
            CheckStoredCount(pIO, o, 1, "pre-clustering group label");
            m_vOriginalGroupLabels.RemoveAllElements();
            for (int32_t i = 0; i < o; ++i) m_vOriginalGroupLabels.AddElement(ReadText(pIO));
            // Old data is dropped before the flag is looked at, so a record stored without the
            // block ends up without one.
            m_pClusterMADWD.reset();
            if (pIO->ReadBool()) {
                auto p = std::make_unique<bmClusterMADWD>();
                p->Read(pIO);
                // The member is set only after the block has been read completely; if reading
                // fails, it stays empty.
                m_pClusterMADWD = std::move(p);
            }
        }
    } catch (BmException&) {
        // Without this branch the general handler below would catch a BmException as well and
        // replace its specific message with the general text.
        throw;
    } catch (...) {
        BmException::Generate("Error thrown from Read function.",
                              "void bmCalcData::Read(BmIO_File *pIO, double dFileVersion, double dProgVersion)");
    }
} catch (BmException& e) {
    // Exceptions converted by the inner handler arrive here too, so they carry the same call path
    // as the others.
    e.AddCallpath("Read()", "bmCalcData");
    throw;
}
