// The value records of one fitted model and their output-file layouts.
#include "results/bmResultValues.h"

#include <limits>

namespace {

// Moves the small value records of a fitted model between memory and the output file. Each Read
// takes its fields in exactly the order the matching Write puts them; the file holds no tags or
// lengths, so that order is the format. The larger records, line segment and AAPC value, are built
// from the smaller ones and call their Read and Write in turn. Write knows just the newest layout,
// while the file version is passed down to the estimate, whose size depends on it. CheckIO turns a
// null file into a BmException, and each Read and Write adds its own name to the call path before
// rethrowing.
void CheckIO(const BmIO_File* pIO, const char* sClass)
{
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", sClass);
}

// Strict on both sides: a limit of exactly 0 or a NaN limit is not significant.
bool BothOnOneSide(double dLower, double dUpper)
{
    // Limits -2.1 and -0.3 give true, -0.4 and 1.2 give false. Comparisons with NaN are false,
    // which is what keeps a NaN limit from counting.
    return (dLower < 0.0 && dUpper < 0.0) || (dLower > 0.0 && dUpper > 0.0);
}

} // namespace

// ---------------------------------------------------------------- bmEstValue

bmEstValue::bmEstValue(double dValue, double dLower, double dUpper, bool bValidCI)
    : m_dLower(dLower), m_dUpper(dUpper), m_dValue(dValue), m_bValidCI(bValidCI), m_dPValue(BM_NOT_COMPUTED),
      m_dTestStat(BM_NOT_COMPUTED)
{
}

// Leaves -1e30 in p-value and statistic, while the four-argument constructor leaves 9999, so a
// test for "not computed" has to know both markers.
void bmEstValue::Init()
{
    m_dLower = m_dUpper = m_dValue = 0.0;
    m_bValidCI = false;
    m_dPValue = m_dTestStat = BM_MISSING_VALUE;
}

// The p-value comes before the statistic here, the reverse of SetAAPC and bmLineSegment::SetAPC.
// All are doubles, so the compiler accepts swapped arguments.
void bmEstValue::Set(double dValue, double dLower, double dUpper, bool bValidCI, double dPValue, double dTestStat)
{
    m_dValue = dValue;
    m_dLower = dLower;
    m_dUpper = dUpper;
    m_bValidCI = bValidCI;
    m_dPValue = dPValue;
    m_dTestStat = dTestStat;
}

// Estimate, p-value and statistic keep their values.
void bmEstValue::SetLimits(double dLower, double dUpper, bool bValidCI)
{
    m_dLower = dLower;
    m_dUpper = dUpper;
    m_bValidCI = bValidCI;
}

void bmEstValue::Read(BmIO_File* pIO, double dFileVersion)
try {
    CheckIO(pIO, "bmEstValue");
    m_dLower = pIO->ReadDouble();
    m_dUpper = pIO->ReadDouble();
    m_dValue = pIO->ReadDouble();
    m_bValidCI = pIO->ReadBool();
    // A plain comparison on purpose: older files end the record after the flag.
    if (dFileVersion >= 4.05) {
        // For a file before 4.05 these two keep what the object held, which is -1e30 in a
        // default-built one.
        m_dPValue = pIO->ReadDouble();
        m_dTestStat = pIO->ReadDouble();
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmEstValue");
    throw;
}

void bmEstValue::Write(BmIO_File* pIO) const
try {
    CheckIO(pIO, "bmEstValue");
    pIO->WriteDouble(m_dLower);
    pIO->WriteDouble(m_dUpper);
    pIO->WriteDouble(m_dValue);
    pIO->WriteBool(m_bValidCI);
    pIO->WriteDouble(m_dPValue);
    pIO->WriteDouble(m_dTestStat);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmEstValue");
    throw;
}

// ---------------------------------------------------------------- bmBetaCoefficient

bmBetaCoefficient::bmBetaCoefficient(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE)
{
    Set(dBHat, dSE, dZ, dPZ, bValidSE);
}

// The p-value becomes 0 rather than a missing marker; the false flag is what marks the standard
// error as not valid.
void bmBetaCoefficient::Init()
{
    m_dBHat = m_dPZ = m_dSE = m_dZ = 0.0;
    m_bValidSE = false;
}

void bmBetaCoefficient::Set(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE)
{
    m_dBHat = dBHat;
    m_dSE = dSE;
    m_dZ = dZ;
    m_dPZ = dPZ;
    m_bValidSE = bValidSE;
}

// The p-value is stored second, straight after the estimate, unlike the argument order of Set.
void bmBetaCoefficient::Read(BmIO_File* pIO)
try {
    CheckIO(pIO, "bmBetaCoefficient");
    m_dBHat = pIO->ReadDouble();
    m_dPZ = pIO->ReadDouble();
    m_dSE = pIO->ReadDouble();
    m_dZ = pIO->ReadDouble();
    m_bValidSE = pIO->ReadBool();
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmBetaCoefficient");
    throw;
}

void bmBetaCoefficient::Write(BmIO_File* pIO) const
try {
    CheckIO(pIO, "bmBetaCoefficient");
    pIO->WriteDouble(m_dBHat);
    pIO->WriteDouble(m_dPZ);
    pIO->WriteDouble(m_dSE);
    pIO->WriteDouble(m_dZ);
    pIO->WriteBool(m_bValidSE);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmBetaCoefficient");
    throw;
}

// ---------------------------------------------------------------- bmRange

void bmRange::Read(BmIO_File* pIO)
try {
    CheckIO(pIO, "bmRange");
    m_dStart = pIO->ReadDouble();
    m_dEnd = pIO->ReadDouble();
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmRange");
    throw;
}

void bmRange::Write(BmIO_File* pIO) const
try {
    CheckIO(pIO, "bmRange");
    pIO->WriteDouble(m_dStart);
    pIO->WriteDouble(m_dEnd);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmRange");
    throw;
}

// ---------------------------------------------------------------- bmLineSegment

bool bmLineSegment::IsAPCSignificant() const { return BothOnOneSide(m_APC.GetLower(), m_APC.GetUpper()); }

// Just the APC depends on the version: 33 + 33 + 41 + 16 = 123 bytes from 4.05, and 107 with the
// 25-byte estimate before it.
void bmLineSegment::Read(BmIO_File* pIO, double dFileVersion)
try {
    CheckIO(pIO, "bmLineSegment");
    m_Intercept.Read(pIO);
    m_Slope.Read(pIO);
    m_APC.Read(pIO, dFileVersion);
    m_Range.Read(pIO);
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmLineSegment");
    throw;
}

void bmLineSegment::Write(BmIO_File* pIO) const
try {
    CheckIO(pIO, "bmLineSegment");
    m_Intercept.Write(pIO);
    m_Slope.Write(pIO);
    m_APC.Write(pIO);
    m_Range.Write(pIO);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmLineSegment");
    throw;
}

// ---------------------------------------------------------------- bmAAPCValue

void bmAAPCValue::Init()
{
    m_AAPC.Set(0.0, 0.0, 0.0, false, BM_NOT_COMPUTED, BM_NOT_COMPUTED);
    m_bRangeSet = false;
    m_bValidRange = false;
}

// Takes the statistic before the p-value and swaps them for bmEstValue::Set.
void bmAAPCValue::SetAAPC(double dValue, double dLower, double dUpper, bool bValidCI, double dTestStat, double dPValue)
{
    // The test is strict, so 1e49 itself stays, as does a NaN. With a lower limit above 0, an
    // infinite upper limit still counts as significant.
    if (dUpper > 1e49) dUpper = std::numeric_limits<double>::infinity();
    m_AAPC.Set(dValue, dLower, dUpper, bValidCI, dPValue, dTestStat);
}

// Marks the range as set but not as valid; that flag changes through SetValidRange.
void bmAAPCValue::SetRange(double dStart, double dEnd)
{
    m_Range.Set(dStart, dEnd);
    m_bRangeSet = true;
}

bool bmAAPCValue::IsAAPCSignificant() const { return BothOnOneSide(m_AAPC.GetLower(), m_AAPC.GetUpper()); }

const char* bmAAPCValue::GetLabel(BmString& sOut, int iPrecision) const
try {
    // Builds the format first: precision 1 gives "%1.1f-%1.1f", and a range of 1975 to 1984.5 then
    // reads "1975.0-1984.5". The returned pointer belongs to sOut, so it is good just while sOut
    // lives unchanged.
    BmString sFormat("%1.");
    sFormat << iPrecision << "f-%1." << iPrecision << "f";
    sOut = BmFormatText(sFormat.GetCString(), m_Range.GetStart(), m_Range.GetEnd()).c_str();
    return sOut.GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetLabel()", "bmAAPCValue");
    throw;
}

void bmAAPCValue::Read(BmIO_File* pIO, double dFileVersion)
try {
    CheckIO(pIO, "bmAAPCValue");
    m_AAPC.Read(pIO, dFileVersion);
    m_Range.Read(pIO);
    // Both flags take two bytes each here, not the bool of the other records, and a nonzero value
    // reads as true.
    m_bRangeSet = pIO->ReadShort() != 0;
    m_bValidRange = pIO->ReadShort() != 0;
    m_dAlpha = pIO->ReadDouble();
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmAAPCValue");
    throw;
}

void bmAAPCValue::Write(BmIO_File* pIO) const
try {
    CheckIO(pIO, "bmAAPCValue");
    m_AAPC.Write(pIO);
    m_Range.Write(pIO);
    pIO->WriteShort(m_bRangeSet ? 1 : 0);
    pIO->WriteShort(m_bValidRange ? 1 : 0);
    pIO->WriteDouble(m_dAlpha);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmAAPCValue");
    throw;
}
