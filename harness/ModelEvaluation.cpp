// ModelEvaluation: the APC and trailing-range AAPC tables and the nine-value range AAPC of one fitted model.
#include "harness/ModelEvaluation.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <iostream>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "foundation/BmLogFile.h"
#include "models/BaseBMRegModel.h"
#include "stats/CommonMath.h"

namespace {

const char* const kClass = "ModelEvaluation";

double percent(double x) { return 100.0 * (std::exp(x) - 1.0); }

bool notZero(double lower, double upper) { return lower > 0.0 || upper < 0.0; }

// Boundaries [X(1), bendmarks, X(n)] of the model's segments.
ColumnVector boundariesOf(const BasicBendMkResults& model)
{
    const int32_t k = model.lBMNum;
    const int32_t n = model.cvObsX.Nrows();
    ColumnVector b(k + 2);
    b(1) = model.cvObsX(1);
    for (int32_t i = 1; i <= k; ++i) b(i + 1) = model.cvTau(i);
    b(k + 2) = model.cvObsX(n);
    return b;
}

// The debug dump of a negative variance: the log file emptied, then the ten
// matrices of its parts under their titles.
void dumpVarianceParts(const BmString& file, std::initializer_list<Matrix> parts)
{
    const char* const titles[] = {"cvHatBeta.t() * mB1 * mXi1D11", "cvHatWH.t() * mAH ", "cvHatBeta.t() * mB1",
                                  "cvHatBetaH.t() * mBh",          "mXi1D11",            "mXi1D12",
                                  "mXi1D22",                       "mD11",               "mD12",
                                  "mD22"};
    BmLogFile::Clear(file);
    int32_t i = 0;
    for (const Matrix& m : parts) BmLogFile::WriteMatrix(file, BmString(titles[i++]), m);
}

}  // namespace

namespace ModelEvaluation {

void calcAPCAndTrailingAAPCs(BasicBendMkResults& model)
try {
    const BMMParameterResults& pr = model.paramResults;
    if (pr.lMBETA <= 0) return;
    const int32_t n = model.cvObsX.Nrows();
    // The first trailing range holds the last 5 observations; a shorter series
    // has no such range, and nothing is written rather than a partial table.
    if (n < kMinTrailingObservations)
        BmException::Generatef("The series has %d observations; trailing AAPC ranges need at least %d.", kClass,
                               static_cast<int>(n), static_cast<int>(kMinTrailingObservations));
    const int32_t k = model.lBMNum;
    if (model.cvTau.Nrows() != k)
        BmException::Generatef("The model has %d bendmark locations for %d bendmarks.", kClass,
                               static_cast<int>(model.cvTau.Nrows()), static_cast<int>(k));
    const ColumnVector b = boundariesOf(model);
    const Matrix& general = pr.capmGeneralParam[0];
    ColumnVector s(k + 1), se(k + 1);
    for (int32_t i = 1; i <= k + 1; ++i) {
        s(i) = pr.cvBetaChPTParam(pr.lMBETA - 2 + 2 * i);
        se(i) = general(2 * i, 2);
    }

    Matrix apc(k + 1, 8);
    const double t = CommonMath::tQuantile(1.0 - model.dAPCSigLevel * 0.5, pr.dDF);
    for (int32_t i = 1; i <= k + 1; ++i) {
        const double lower = percent(s(i) - t * se(i));
        const double upper = percent(s(i) + t * se(i));
        apc(i, 1) = b(i);
        apc(i, 2) = b(i + 1);
        apc(i, 3) = s(i);
        apc(i, 4) = se(i);
        apc(i, 5) = percent(s(i));
        apc(i, 6) = lower;
        apc(i, 7) = upper;
        apc(i, 8) = notZero(lower, upper) ? 1.0 : 0.0;
    }

    int32_t lengths[6];
    for (int32_t r = 1; r <= 6; ++r) lengths[r - 1] = static_cast<int32_t>(std::floor(n * r / 6.0));
    if (n > 5) lengths[0] = 5;
    if (n > 10) lengths[1] = 10;
    Matrix ranges(6, 2);
    for (int32_t r = 1; r <= 6; ++r) {
        ranges(r, 1) = model.cvObsX(n - lengths[r - 1] + 1);
        ranges(r, 2) = model.cvObsX(n);
    }

    // Each trailing range's row is the model's own range AAPC: segment shares
    // of the range as weights, t quantile inside one segment, else normal.
    Matrix aapc(6, 8);
    for (int32_t r = 1; r <= 6; ++r) {
        ColumnVector range(2), summary;
        range(1) = ranges(r, 1);
        range(2) = ranges(r, 2);
        model.calcAAPC(range, summary);
        aapc(r, 1) = range(1);
        aapc(r, 2) = range(2);
        aapc(r, 3) = summary(1);
        aapc(r, 4) = summary(2);
        for (int32_t c = 5; c <= 8; ++c) aapc(r, c) = summary(c - 1);
    }
    model.mAPCTable = apc;
    model.mAAPCRanges = ranges;
    model.mAAPCTable = aapc;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("calcAPCAndTrailingAAPCs()", kClass);
}

ColumnVector aapcSummary(double dTrend, double dSE, double dDF, double q)
try {
    ColumnVector r(9);
    const double lowerExponent = dTrend - q * dSE;
    const double upperExponent = dTrend + q * dSE;
    double lower = percent(lowerExponent);
    // exp underflows to 0 for a very negative exponent; -100 would claim a
    // rate that falls to nothing, so the smallest representable drop is kept.
    if (lower == -100.0) lower = 100.0 * (1e-6 - 1.0);
    double upper = upperExponent > 80.0 ? 1e50 : percent(upperExponent);
    if (std::isinf(upper)) {
        std::cout << "dAAPCValue = " << percent(dTrend) << ", dAAPCLower = " << lower << "\n"
                  << "dSlope = " << dTrend << ", dSE = " << dSE << ", dValue = " << q << "\n"
                  << "dAAPCUpper = " << upper << ", dSlope+dValue*dSE = " << upperExponent
                  << ", exp(dSlope+dValue*dSE) = " << std::exp(upperExponent) << std::endl;
        upper = 1e50;
    }
    const double statistic = dSE > 0.0 ? dTrend / dSE : 0.0;
    r(1) = dTrend;
    r(2) = dSE;
    r(3) = dDF;
    r(4) = percent(dTrend);
    r(5) = lower;
    r(6) = upper;
    r(7) = notZero(lower, upper) ? 1.0 : 0.0;
    r(8) = statistic;
    r(9) = 2.0 * (1.0 - CommonMath::normalCDF(std::fabs(statistic), 0.0, 1.0));
    return r;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("aapcSummary()", kClass);
}

void calcRangeAAPC(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary, int32_t mode,
                   const std::string& dumpFolder, const LocationTerms* terms, ColumnVector* first)
try {
    if (mode != 2 && mode != 3 && mode != 4 && mode != 7)
        BmException::Generatef("Range AAPC mode (value=%d) is out of range, it must be 2, 3, 4 or 7.", kClass,
                               static_cast<int>(mode));
    const BMMParameterResults& pr = model.paramResults;
    if (pr.lMBETA <= 0 || pr.cvBetaChPTParam.Nrows() == 0) return;
    if (range.Nrows() < 2)
        BmException::Generatef("The range has %d values; it needs a start and an end.", kClass,
                               static_cast<int>(range.Nrows()));
    const int32_t k = model.lBMNum;
    const int32_t p = pr.lMBETA - 1;
    ColumnVector slopes, se, boundaries;
    BaseBMRegModel::getSegmentSlopes(pr.capmGeneralParam, pr.cvBetaChPTParam, p, k, model.cvObsX, model.cvTau,
                                     slopes, se, boundaries);
    const ColumnVector w = BaseBMRegModel::calcAAPCWeights(boundaries, range(1), range(2));
    const double trend = BaseBMRegModel::dotProduct(w, slopes);
    const double alpha = model.dAAPCSigLevel;
    const double q = mode == 7 ? CommonMath::normalQuantile(1.0 - alpha / 2.0, 0.0, 1.0)
                               : CommonMath::tQuantile(1.0 - alpha / 2.0, pr.dDF);
    const BmString file((dumpFolder + "/IntermData.txt").c_str());

    if (mode == 4 || mode == 7) {
        // The covariance of the segment slopes: the rows and columns of the
        // slopes in the parameter results' covariance (the one their standard
        // errors come from); a model without it takes the fit's cross products
        // instead. The weights carry the share of the range each segment covers.
        Matrix C(k + 1, k + 1);
        const Matrix& sigma = pr.mCovBeta;
        const int32_t lastSlope = pr.lMBETA - 2 + 2 * (k + 1);
        if (sigma.Nrows() >= lastSlope && sigma.Ncols() >= lastSlope) {
            for (int32_t i = 1; i <= k + 1; ++i)
                for (int32_t j = 1; j <= k + 1; ++j) C(i, j) = sigma(pr.lMBETA - 2 + 2 * i, pr.lMBETA - 2 + 2 * j);
        } else {
            C = BaseBMRegModel::calcSlopeCovariance(
                p, k, BaseBMRegModel::calcEstimateCovariance(model.mXWX, model.dSSE, pr.dDF));
        }
        double variance = ((w.t() * C) * w).AsScalar();
        if (variance < 0.0) {
            // The bendmark-location terms do not enter modes 4 and 7: their
            // matrices are written empty, so the dump still shows every title.
            const Matrix none;
            dumpVarianceParts(file, {none, none, none, none, none, none, none, none, none, none});
            variance = std::fabs(variance);
        }
        summary = aapcSummary(trend, std::sqrt(variance), pr.dDF, q);
        return;
    }

    LocationTerms own;
    if (terms == nullptr || (mode == 2 && !terms->hasRefits)) {
        own = locationTerms(model, mode == 2);
        terms = &own;
    }
    // g'Vg with g = (w, t), t the derivatives by the locations, in its blocks:
    // w'V11 w + 2 w'V12 t + t'V22 t.
    const ColumnVector t = locationDerivatives(model, range);
    const Matrix& V = terms->jointCovariance;
    if (V.Nrows() != 2 * k + 1 || V.Ncols() != 2 * k + 1)
        BmException::Generatef("The joint covariance is %d x %d; %d x %d is needed for %d bendmarks.", kClass,
                               static_cast<int>(V.Nrows()), static_cast<int>(V.Ncols()), static_cast<int>(2 * k + 1),
                               static_cast<int>(2 * k + 1), static_cast<int>(k));
    Matrix V11(k + 1, k + 1), V12(k + 1, k), V22(k, k);
    for (int32_t i = 1; i <= k + 1; ++i) {
        for (int32_t j = 1; j <= k + 1; ++j) V11(i, j) = V(i, j);
        for (int32_t j = 1; j <= k; ++j) V12(i, j) = V(i, k + 1 + j);
    }
    for (int32_t i = 1; i <= k; ++i)
        for (int32_t j = 1; j <= k; ++j) V22(i, j) = V(k + 1 + i, k + 1 + j);
    const Matrix slopeTerm = (w.t() * V11) * w;
    const Matrix locationTerm = (t.t() * V22) * t;
    const Matrix crossRow = w.t() * V12;
    double variance = slopeTerm(1, 1) + locationTerm(1, 1);
    if (k > 0) variance += 2.0 * (crossRow * t)(1, 1);
    auto dumpParts = [&]() {
        dumpVarianceParts(file, {slopeTerm, locationTerm, crossRow, Matrix(t.t()), V11, V12, V22, w * w.t(),
                                 w * t.t(), t * t.t()});
    };
    if (variance < 0.0) {
        dumpParts();
        variance = std::fabs(variance);
    }
    const ColumnVector withLocations = aapcSummary(trend, std::sqrt(variance), pr.dDF, q);
    if (mode == 3) {
        summary = withLocations;
        return;
    }
    if (first != nullptr) *first = withLocations;
    // Mode 2: d'Vy d, d the derivatives of Trend by the observations.
    const ColumnVector d = observationDerivatives(model, *terms, range);
    const Matrix& Vy = terms->observationVariance;
    double dataVariance = ((d.t() * Vy) * d).AsScalar();
    if (dataVariance < 0.0) {
        dumpParts();
        dataVariance = std::fabs(dataVariance);
    }
    summary = aapcSummary(trend, std::sqrt(dataVariance), pr.dDF, q);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("calcRangeAAPC()", kClass);
}

void calcRangeAAPC3(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary,
                    const std::string& dumpFolder)
try {
    calcRangeAAPC(model, range, summary, 3, dumpFolder);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("calcRangeAAPC3()", kClass);
}

void calcRangeAAPC4(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary,
                    const std::string& dumpFolder)
try {
    calcRangeAAPC(model, range, summary, 4, dumpFolder);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("calcRangeAAPC4()", kClass);
}

void calcRangeAAPC7(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary,
                    const std::string& dumpFolder)
try {
    calcRangeAAPC(model, range, summary, 7, dumpFolder);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("calcRangeAAPC7()", kClass);
}

}  // namespace ModelEvaluation
