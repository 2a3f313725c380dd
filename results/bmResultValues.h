// The value records of one fitted model: estimates, coefficients, ranges, line segments and AAPC values.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"

// The system's missing value for a p-value or statistic that was not computed.
inline constexpr double BM_MISSING_VALUE = -1e30;
// The marker that the value constructors and AAPC Init put into p-value and statistic.
inline constexpr double BM_NOT_COMPUTED = 9999.0;

// An estimate with its confidence limits and test. Stored as 3 doubles, a bool and,
// from file version 4.05, the p-value and the statistic (41 bytes; 25 before 4.05).
class bmEstValue {
public:
    bmEstValue() { Init(); }
    bmEstValue(double dValue, double dLower, double dUpper, bool bValidCI);

    void Init();
    void Set(double dValue, double dLower, double dUpper, bool bValidCI, double dPValue, double dTestStat);
    void SetLimits(double dLower, double dUpper, bool bValidCI);

    double GetLower() const { return m_dLower; }
    double GetUpper() const { return m_dUpper; }
    double GetValue() const { return m_dValue; }
    double GetPValue() const { return m_dPValue; }
    double GetTestStat() const { return m_dTestStat; }
    bool HasValidCI() const { return m_bValidCI; }
    void SetLower(double d) { m_dLower = d; }
    void SetUpper(double d) { m_dUpper = d; }
    void SetValue(double d) { m_dValue = d; }
    void SetValidCI(bool b) { m_bValidCI = b; }
    void SetPValue(double d) { m_dPValue = d; }
    void SetTestStat(double d) { m_dTestStat = d; }

    void Read(BmIO_File* pIO, double dFileVersion);
    void Write(BmIO_File* pIO) const;

private:
    double m_dLower = 0.0;
    double m_dUpper = 0.0;
    double m_dValue = 0.0;
    bool m_bValidCI = false;
    double m_dPValue = BM_MISSING_VALUE;
    double m_dTestStat = BM_MISSING_VALUE;
};

// One regression coefficient with its standard error and Z test (33 bytes in every version).
class bmBetaCoefficient {
public:
    bmBetaCoefficient() { Init(); }
    bmBetaCoefficient(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE);

    void Init();
    void Set(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE);
    double GetBHat() const { return m_dBHat; }
    double GetSE() const { return m_dSE; }
    double GetZ() const { return m_dZ; }
    double GetPZ() const { return m_dPZ; }
    bool HasValidSE() const { return m_bValidSE; }
    void SetBHat(double d) { m_dBHat = d; }
    void SetSE(double d) { m_dSE = d; }
    void SetZ(double d) { m_dZ = d; }
    void SetPZ(double d) { m_dPZ = d; }
    void SetValidSE(bool b) { m_bValidSE = b; }

    void Read(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;

private:
    double m_dBHat = 0.0;
    double m_dPZ = 0.0;
    double m_dSE = 0.0;
    double m_dZ = 0.0;
    bool m_bValidSE = false;
};

// An interval of the independent variable (16 bytes).
class bmRange {
public:
    bmRange() { Init(); }
    bmRange(double dStart, double dEnd) : m_dStart(dStart), m_dEnd(dEnd) {}
    bmRange(const bmRange& other) { Copy(other); }
    bmRange& operator=(const bmRange& other)
    {
        if (this != &other) Copy(other);
        return *this;
    }

    void Init() { m_dStart = m_dEnd = 0.0; }
    void Set(double dStart, double dEnd) { m_dStart = dStart; m_dEnd = dEnd; }
    void Copy(const bmRange& other) { m_dStart = other.m_dStart; m_dEnd = other.m_dEnd; }
    double GetStart() const { return m_dStart; }
    double GetEnd() const { return m_dEnd; }
    void SetStart(double d) { m_dStart = d; }
    void SetEnd(double d) { m_dEnd = d; }

    void Read(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;

private:
    double m_dStart = 0.0;
    double m_dEnd = 0.0;
};

// One straight-line segment of a fitted model (123 bytes; 107 before 4.05).
class bmLineSegment {
public:
    bmLineSegment() = default;

    const bmBetaCoefficient& GetIntercept() const { return m_Intercept; }
    const bmBetaCoefficient& GetSlope() const { return m_Slope; }
    const bmEstValue& GetAPC() const { return m_APC; }
    bmEstValue& GetAPCToChange() { return m_APC; }
    const bmRange& GetRange() const { return m_Range; }
    void SetIntercept(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE)
    {
        m_Intercept.Set(dBHat, dSE, dZ, dPZ, bValidSE);
    }
    void SetSlope(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE)
    {
        m_Slope.Set(dBHat, dSE, dZ, dPZ, bValidSE);
    }
    // The statistic comes before the p-value.
    void SetAPC(double dValue, double dLower, double dUpper, bool bValidCI, double dTestStat, double dPValue)
    {
        m_APC.Set(dValue, dLower, dUpper, bValidCI, dPValue, dTestStat);
    }
    void SetRange(double dStart, double dEnd) { m_Range.Set(dStart, dEnd); }
    // Both limits strictly on one side of 0.
    bool IsAPCSignificant() const;
    bool IsSlopeSignificant(double dAlpha) const { return dAlpha > m_Slope.GetPZ(); }

    void Read(BmIO_File* pIO, double dFileVersion);
    void Write(BmIO_File* pIO) const;

private:
    bmBetaCoefficient m_Intercept;
    bmBetaCoefficient m_Slope;
    bmEstValue m_APC;
    bmRange m_Range;
};

// One average annual percent change over a range (69 bytes; only in files from 4.05).
class bmAAPCValue {
public:
    bmAAPCValue() { Init(); }

    // Estimate and limits 0, no interval, p-value and statistic 9999, both range flags
    // false; range and alpha stay.
    void Init();
    const bmEstValue& GetAAPC() const { return m_AAPC; }
    bmEstValue& GetAAPCToChange() { return m_AAPC; }
    double GetRangeStart() const { return m_Range.GetStart(); }
    double GetRangeEnd() const { return m_Range.GetEnd(); }
    bool IsRangeSet() const { return m_bRangeSet; }
    bool HasValidRange() const { return m_bValidRange; }
    double GetAlpha() const { return m_dAlpha; }
    // An upper limit above 1e49 is stored as +infinity.
    void SetAAPC(double dValue, double dLower, double dUpper, bool bValidCI, double dTestStat, double dPValue);
    void SetRange(double dStart, double dEnd);
    void SetRangeSet(bool /*unused*/ = true) { m_bRangeSet = true; }
    void SetValidRange(bool b) { m_bValidRange = b; }
    void SetAlpha(double d) { m_dAlpha = d; }
    bool IsAAPCSignificant() const;
    // "%1.<p>f-%1.<p>f" of the range start and end, into sOut.
    const char* GetLabel(BmString& sOut, int iPrecision) const;

    void Read(BmIO_File* pIO, double dFileVersion);
    void Write(BmIO_File* pIO) const;

private:
    bmEstValue m_AAPC;
    bmRange m_Range;
    bool m_bRangeSet = false;
    bool m_bValidRange = false;
    double m_dAlpha = 0.0;
};
