// Shared helpers of the result-record tests: temporary files, byte builders and synthetic results.
#pragma once

#include "foundation/BmException.h"
#include "tests/support/BmTestSupport.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace bmtest {

// Supplies the inputs of the result tests at three levels: raw bytes, filled result records and a
// session. Bytes builds a file image by hand, Serialize turns a record's own writer into a string,
// and ReadFrom runs a reader over such a string and reports how far it got. MakeCalcData assembles
// a cohort result from the models of MakeModel, and MakeSession writes the data file its session
// is created from. The values follow from the arguments, so two calls with the same ones can be
// compared.
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

using bm_test::TempDir;

using bm_test::ReadAll;

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps newline bytes unchanged, and truncation lets tests reuse one path without
    // leftovers of a longer file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian byte builder for files written by hand from the layout.
struct Bytes {
    // Grows with each call; the methods return the builder itself, so a record can be written as
    // one chain in file order.
    std::string b;
    Bytes& i8(int v)
    {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // The value goes through an unsigned type, so negative numbers become two's complement and the
    // shift is well defined: 300 gives 2C 01, -1 gives FF FF.
    Bytes& i16(int v)
    {
        const uint16_t u = static_cast<uint16_t>(v);
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
        return *this;
    }
    // Takes 64 bits so that sizes and offsets need no cast, but keeps only the low 32: -2 gives FE
    // FF FF FF.
    Bytes& i32(int64_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
        return *this;
    }
    Bytes& f64(double d)
    {
        uint64_t u = 0;
        // Copies the bit pattern without converting, so NaN, infinities and -0.0 reach the file
        // unchanged.
        std::memcpy(&u, &d, 8);
        for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
        return *this;
    }
    // Ends with a zero byte, so an empty string still takes one byte.
    Bytes& text(const std::string& s)
    {
        b += s;
        b.push_back('\0');
        return *this;
    }
    // The 32-bit length in front counts the terminator: "abc" is stored as 4, the three letters
    // and a zero.
    Bytes& ctext(const std::string& s)
    {
        i32(static_cast<int64_t>(s.size()) + 1);
        return text(s);
    }
    // Adds neither length nor terminator, and zero bytes inside s are kept; meant for blocks that
    // are already serialized.
    Bytes& raw(const std::string& s)
    {
        b += s;
        return *this;
    }
    size_t size() const { return b.size(); }
};

// The bytes that a writer produces into a fresh file.
inline std::string Serialize(const std::string& path, const std::function<void(BmIO_File*)>& write)
{
    {
        BmIO_File f(path.c_str(), BmIO_File::ModeWrite);
        write(&f);
        // Closed before ReadAll opens the same path, so that nothing still buffered is missing
        // from the result.
        f.Close();
    }
    return ReadAll(path);
}

// Reads with a file opened on the given bytes; returns the number of bytes consumed.
inline int32_t ReadFrom(const std::string& path, const std::string& bytes, const std::function<void(BmIO_File*)>& read)
{
    WriteBytes(path, bytes);
    BmIO_File f(path.c_str(), BmIO_File::ModeRead);
    read(&f);
    // The position after the read, not the file size: bytes left over go unnoticed unless the
    // caller compares the count.
    return f.Tell();
}

using bm_test::MessageOf;

// Stricter than == for zeros of different sign, and true for two NaNs with the same bits.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// A fitted model of k bendmarks whose every stored field is set, NaN and infinities
// among them; seed varies the values.
inline bmTable MakeModel(int k, double seed)
{
    // k fixes the shape: k bendmarks and slope differences, k + 1 segments and a square covariance
    // matrix of 2 + k rows. For k = 2 that is 3 segments, a 4 by 4 matrix, 6 parameters and 20 - 2
    // = 18 degrees of freedom.
    bmTable m;
    m.SetBIC(seed + 0.125);
    // Far below the range of a float, so storing it in less than a double would lose it.
    m.SetCMSE(seed * 1e-300);
    m.SetSSE(kInf);
    m.SetUDF(-kInf);
    m.SetJumpValue(kNaN);
    m.SetBIC3(seed / 3.0);
    m.SetBICValue(bmTable::BIC_WEIGHTED, -0.0);
    m.SetBICValue(bmTable::BIC_MAX_WEIGHT, -1.0);
    m.SetDF(static_cast<int16_t>(20 - k));
    m.SetGInv(1);
    m.SetNObs(25);
    m.SetNParm(static_cast<int16_t>(2 + 2 * k));
    for (int b = 0; b < k; ++b) {
        m.AddBendmark(2000.0 + 5 * b + seed, 1999.0 + 5 * b, 2001.5 + 5 * b, b % 2 == 0);
        m.AddSlopeDiff(0.01 * (b + 1), 0.002, 5.0, 1e-7, true);
    }
    // Runs to k inclusive, because k bendmarks separate k + 1 segments; a model without bendmarks
    // still has one.
    for (int s = 0; s <= k; ++s) {
        bmLineSegment seg;
        seg.SetIntercept(-10.0 - s, 0.5, -20.0, 1e-20, true);
        seg.SetSlope(0.02 * s - seed * 1e-3, 0.001, 3.0, 0.003, s != 1);
        seg.SetAPC(1.5 * s - 2.0, -3.0 + s, 0.5 + s, true, 2.25 + s, s == 0 ? kNaN : 0.04);
        seg.SetRange(1990.0 + 5 * s, 1995.0 + 5 * s);
        m.AddLineSegment(seg);
    }
    m.AddAAPC(1990.0, 2019.0, 1.25 + seed, 0.5, 2e49, true, 3.5, 0.001);
    // Differs from the first entry in its flag and has a NaN, so dropped or swapped entries can be
    // told apart.
    m.AddAAPC(2010.0, 2019.0, -0.75, -2.0, 0.5, false, kNaN, 9999.0);
    Matrix g(3, 4);
    // Matrix elements are addressed from 1, so the loops run from 1 up to and including the
    // dimension.
    for (int r = 1; r <= 3; ++r) {
        g(r, 1) = 1999.0 + r;
        g(r, 2) = 10.0 * r + seed;
        g(r, 3) = 10.5 * r;
        g(r, 4) = r == 2 ? -9999.0 : 0.25 * r;
    }
    m.SetGraphMatrix(g);
    Matrix c(2 + k, 2 + k);
    // Off the diagonal the value depends on r + q, which keeps the matrix symmetric. The diagonal
    // is 1 + r, giving 2, 3, 4 for k = 1.
    for (int r = 1; r <= 2 + k; ++r)
        for (int q = 1; q <= 2 + k; ++q) c(r, q) = (r == q) ? 1.0 + r : 0.1 * (r + q) + seed;
    m.SetCovarMatrix(c);
    m.SetPassedMADWD(k != 1);
    m.SetSecondModelFlag(k == 2);
    return m;
}

// A cohort result with every stored field set; with bClusterParts the clustering
// members are filled too.
inline bmCalcData MakeCalcData(int iMinK, int iMaxK, double seed, bool bClusterParts)
{
    bmCalcData d;
    // Both ends are included, so 0 to 2 gives three models; adding k to the seed makes their
    // values differ.
    for (int k = iMinK; k <= iMaxK; ++k) d.AddModel(MakeModel(k, seed + k));
    // Integer division picks the lower middle: 0 to 2 gives 1, and so does 0 to 3. The result
    // counts from iMinK, so it is no index into the models.
    d.SetBestFit(static_cast<int16_t>(iMinK + (iMaxK - iMinK) / 2));
    d.SetPHI(seed * 0.01);
    // One test per pair of neighbouring models: 0 to 2 gives 0 against 1 and 1 against 2, while a
    // single model gives none.
    for (int k = iMinK; k < iMaxK; ++k) {
        bmFTest t(static_cast<int16_t>(k), static_cast<int16_t>(k + 1));
        t.SetHasSecondStat(k % 2 == 0);
        t.SetAlpha(0.05);
        t.SetF(12.5 + seed);
        t.SetSecondF(8.25);
        t.SetPValue(0.001);
        t.SetSecondPValue(kNaN);
        t.SetPermPVal(0.002);
        t.SetDegFdmDenom(20);
        t.SetStandardDegFdmNum(2);
        t.SetSecondDegFdmNum(3);
        t.SetNumPerm(4499);
        d.AddFTest(t);
    }
    d.SetCohortComparison(false);
    d.SetIsThisAGoodCohort(true);
    d.SetCohortBadDescription("added 0.5 to each zero count");
    BmVector<BmString> parts;
    parts.AddElement("Female");
    parts.AddElement("White");
    d.SetCohortLabel(parts);
    // Strictly above 1, so a seed of 1.0 leaves the flag false and 2.0 sets it.
    d.SetCohortJumpRun(seed > 1);
    d.SetCohortComparabilityRun(true);
    d.SetCohortHadPointFiveAddedToZeroCount(true);
    d.SetSelectedModelSelTest(3);
    d.SetSelectedModelBICBestBMNum(1);
    d.SetSelectedModelBIC3BestBMNum(2);
    d.SetSelectedModelBICDelta(0.5);
    d.SetSelectedModelBIC3Delta(-kInf);
    d.SetSelectedModelThreshold(10.0);
    d.SetSelectedModelDValue(kNaN);
    d.SetMADWD(true);
    d.SetMADWDPsi(0.5);
    for (int r = 0; r < 2; ++r) {
        BmVector<double> row;
        for (int c = 0; c < 6; ++c) row.AddElement(r * 10.0 + c);
        d.AddMADWDResult(row);
    }
    d.SetEta(0.25);
    if (bClusterParts) {
        d.SetBestNumClusters(2);
        d.SetClusterFlag(true);
        d.SetClusterFirstGroup(0);
        d.SetClusterLastGroup(3);
        d.SetClusterText("two clusters");
        d.SetClusterQValue(1.5);
        BmVector<BmVector<int32_t>> ranges;
        // Gives the ranges 0 to 1 and 2 to 3, in line with the two clusters and the first and last
        // group set above.
        for (int c = 0; c < 2; ++c) {
            BmVector<int32_t> r;
            r.AddElement(2 * c);
            r.AddElement(2 * c + 1);
            ranges.AddElement(r);
        }
        d.SetClusterGroupRanges(ranges);
        BmVector<bmAdjustVarFormat> groups;
        for (int g = 0; g < 3; ++g) {
            bmAdjustVarFormat f;
            f.sLabel = BmString("Ages ") << g;
            f.dMinCount = g;
            f.dMaxCount = 10.0 + g;
            f.dAvgCount = 5.5 + g;
            groups.AddElement(f);
        }
        d.SetInitialClusterCompression(groups);
        BmVector<BmVector<BmString>> labels;
        BmVector<BmString> l1;
        l1.AddElement("00-04");
        l1.AddElement("05-09");
        labels.AddElement(l1);
        // An empty inner list, so that a length of zero is stored between filled parts.
        labels.AddElement(BmVector<BmString>());
        d.SetAllClusterAgeGroupLabels(labels);
        BmVector<std::shared_ptr<bmTable>> best;
        best.AddElement(std::make_shared<bmTable>(MakeModel(1, 7.0)));
        d.SetBestFitModels(best);
        d.SetCohortNumber(4);
        BmVector<BmString> orig;
        orig.AddElement("00-04");
        orig.AddElement("05-09");
        orig.AddElement("10-14");
        d.SetOriginalNumClustersGrpLabels(orig);
        bmClusterMADWD mad;
        mad.AddComparison(1, 0, 1, 0.4, true);
        mad.AddComparison(2, 2, 3, kNaN, false);
        mad.SetReference(2.5);
        d.SetClusterMDWD(&mad);
    }
    return d;
}

// A session over a small data file: by-variables in columns 1..n (each with a format
// of levels 1, 2, ... labelled by the given texts; an empty list means no format), the
// year in column n + 1 and the rate in column n + 2.
inline bmSession MakeSession(const TempDir& dir, const std::vector<std::vector<std::string>>& byVars,
                             int iComparisonType = bmSession::COMPARE_NONE)
{
    const int n = static_cast<int>(byVars.size());
    std::string line;
    // Columns are separated by tabs, and only column n holds the year: one by-variable gives 1,
    // 2000, 1.
    for (int i = 0; i < n + 2; ++i) line += (i ? "\t" : "") + std::to_string(i == n ? 2000 : 1);
    WriteBytes(dir.File("data.txt"), line + "\n" + line + "\n");
    bmSession s;
    s.SetString(bmSession::STR_DATA_FILE, dir.File("data.txt").c_str());
    // The data file must exist and be named in the session first, since the variables fetched by
    // GetVar below come from it.
    s.CreateVariblesFromDataFile();
    for (int i = 0; i < n; ++i) {
        if (!byVars[static_cast<size_t>(i)].empty()) {
            BmFormat format;
            // Levels count from 1 while the label list counts from 0, so the first label belongs
            // to level 1.
            for (size_t k = 0; k < byVars[static_cast<size_t>(i)].size(); ++k)
                format.AddLine(std::to_string(k + 1).c_str(), byVars[static_cast<size_t>(i)][k].c_str(), -1);
            s.GetVar(static_cast<int16_t>(i))->SetFormat(&format);
        }
        // Comes after SetFormat, so the variable is handed over with its format in place; one
        // without labels is still added.
        s.AddByVar(*s.GetVar(static_cast<int16_t>(i)));
    }
    // Positions count columns from 1, unlike the index of GetVar: with one by-variable the year is
    // column 2 and the rate column 3.
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, n + 1);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, n + 2);
    // A title that the reader's default (for titles beginning "Column") leaves alone.
    s.SetBMVarName(bmSession::VAR_RESPONSE, "Rate");
    s.SetInt(bmSession::COMPARISON_TYPE, iComparisonType);
    return s;
}

} // namespace bmtest
