// ModelEvaluation over twelve fixed ranges: the special AAPC table by method, and the evaluation table of texts.
#include <cmath>
#include <exception>
#include <vector>

#include "foundation/BmCallpath.h"
#include "harness/ModelEvaluation.h"
#include "models/BaseBMRegModel.h"
#include "models/ForAllBendMkAction.h"
#include "stats/RandomZeroToOne.h"

namespace {

const char* const kClass = "ModelEvaluation";

// One method row of the special table: range start and end, then the nine
// values of the summary.
void writeRow(Matrix& S, int32_t method, int32_t range, double start, double end, const ColumnVector& summary)
{
    const int32_t row = range + ModelEvaluation::kEvaluationRanges * (method - 1);
    S(row, 1) = start;
    S(row, 2) = end;
    for (int32_t c = 1; c <= 9; ++c) S(row, c + 2) = summary(c);
}

// What the regression models' method set reads besides the model: the
// covariance of the general parameters, the weights of the series, the
// caller's generator and the resampled fits, made once and shared by every
// range and method that resamples.
struct MethodInputs {
    Matrix hatSigma;
    Matrix mW, mV, mSqrtW, mSqrtV;
    ClassesRandomFuns::RandomZeroToOne* generator = nullptr;
    OneDimensionArray<BaseBMRegModel_ModelOutput> resamples;
    BaseBMRegModel base;
};

MethodInputs methodInputs(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator)
{
    MethodInputs in;
    const BMMParameterResults& pr = model.paramResults;
    in.hatSigma = BaseBMRegModel::calcSelectedCovariance(pr.lMBETA - 1, model.lBMNum, model.mXWX, model.dSSE, pr.dDF,
                                                         model.cvTau, model.actionOptions.lJumpModel != 0);
    const SymmetricMatrix& V = model.actionData.mV;
    ColumnVector variances(V.Nrows());
    for (int32_t i = 1; i <= V.Nrows(); ++i) variances(i) = V(i, i);
    if (variances.Nrows() > 0)
        ForAllBendMkAction::buildWeightMatrices(in.mSqrtW, in.mSqrtV, in.mW, in.mV, variances, model.dPhi,
                                                model.actionOptions.lAutoCorrelation);
    in.generator = &generator;
    return in;
}

// The regression models' AAPC method set with a method word (and an option
// word for its test), in the short layout.
ColumnVector methodSet(const BasicBendMkResults& model, const ColumnVector& range, const char* method,
                       const char* option, MethodInputs& in)
{
    const BMMParameterResults& pr = model.paramResults;
    const BendMkActionOptions& o = model.actionOptions;
    BmString modelWord, logWord, searchWord;
    BaseBMRegModel::getModelWords(modelWord, logWord, searchWord, o.lIndicatorModelType, o.lIndicatorLogModel,
                                  o.lSearchMethod);
    // The resampled data sets continue the caller's generator ("NO" would
    // reseed it from the options).
    const ColumnVector longLayout = in.base.calc_AAPC_MethodSet_Interface(
        *in.generator, range, model.lMBETA - 1, model.lBMNum, pr.dDF, pr.capmGeneralParam, pr.cvBetaChPTParam, model.cvObsX,
        model.cvTau, in.hatSigma, model.dAAPCSigLevel, o.dAlpha, model.dBMSigLevel, model.dAPCSigLevel,
        o.dClstSigLevel, BmString(method), in.resamples, model.actionData, in.mW, in.mV, in.mSqrtW, in.mSqrtV,
        modelWord, logWord, searchWord, o.lJumpModel, o.dJumpPoint, o.lNEnd, o.lNBetwn, o.lNMidpt, model.capcvPredY,
        model.capcvErrors, o.dSeed, o.lNumPerm, model.cvBetaDelta, model.dSSE, model.dDegreeFreedom, 0, 0, 0, 0,
        false, nullptr, BmString(option), BmString("YES"));
    return BaseBMRegModel::convert_AAPCResults_longtoshort(longLayout, pr.dDF);
}

}  // namespace

namespace ModelEvaluation {

void fixedRanges(const ColumnVector& cvX, Matrix& ranges, OneDimensionArray<BmString>& labels)
try {
    if (cvX.Nrows() == 0) BmException::Generatef("The series has no X values; at least 1 is needed.", kClass);
    const double minX = cvX.Minimum();
    const double n = cvX.Maximum() - minX + 1.0;
    // Positions 1..n first; fractions of n are kept as they are.
    const double starts[kEvaluationRanges] = {1.0,         n - 4.0,     n - 9.0,         1.0,
                                              n / 4.0,     n / 4.0,     n / 4.0,         n / 2.0,
                                              n / 2.0,     5.0 * n / 8.0, 9.0 * n / 10.0, 31.0};
    const double ends[kEvaluationRanges] = {n,           n,           n,           5.0 * n / 8.0,
                                            5.0 * n / 8.0, 3.0 * n / 4.0, 7.0 * n / 8.0, 3.0 * n / 4.0,
                                            7.0 * n / 8.0, 7.0 * n / 8.0, n,           n};
    const char* const names[kEvaluationRanges] = {"[1,         n]", "[n-4,       n]", "[n-9,       n]",
                                                  "[1,     n*5/8]", "[n*1/4, n*5/8]", "[n*1/4, n*3/4]",
                                                  "[n*1/4, n*7/8]", "[n*1/2, n*3/4]", "[n*1/2, n*7/8]",
                                                  "[n*5/8, n*7/8]", "[n*9/10,    n]", "[31,        n]"};
    ranges.ReSize(2, kEvaluationRanges);
    labels.initialize(kEvaluationRanges);
    for (int32_t r = 0; r < kEvaluationRanges; ++r) {
        ranges(1, r + 1) = starts[r] + minX - 1.0;
        ranges(2, r + 1) = ends[r] + minX - 1.0;
        labels[r] = names[r];
    }
} catch (...) {
    BmRethrowWithCallpath("fixedRanges()", kClass, BmStdConversion::Announce);
}

void evaluateAAPCRanges(BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                        const std::string& dumpFolder)
try {
    Matrix ranges;
    fixedRanges(model.cvObsX, ranges, model.capstrIntervalInfo);
    model.lNumAAPCMethods = kEvaluationMethods;
    Matrix S(kEvaluationMethods * kEvaluationRanges, 11);
    S = 0.0;
    const BMMParameterResults& pr = model.paramResults;
    const bool fitted = pr.lMBETA > 0 && pr.cvBetaChPTParam.Nrows() > 0;
    const bool zValue = model.actionOptions.strQuantileType == "ZValue";
    const int32_t k = model.lBMNum;
    const int32_t p = pr.lMBETA - 1;
    const bool noSim = model.actionOptions.strResamplingMethod == "NoSim";
    MethodInputs in;
    if (fitted) in = methodInputs(model, generator);
    const char* const empirical = zValue ? "EmpCDFZ" : "EmpCDFT";
    for (int32_t r = 1; r <= kEvaluationRanges && fitted; ++r) {
        const double a = ranges(1, r);
        const double b = ranges(2, r);
        if (!(a < b)) continue;
        ColumnVector range(2);
        range(1) = a;
        range(2) = b;
        ColumnVector summary;
        writeRow(S, 1, r, a, b, methodSet(model, range, "UncorrelatedVariance", "", in));
        calcRangeAAPC(model, range, summary, 4, dumpFolder);
        writeRow(S, 4, r, a, b, summary);
        if (!noSim) {
            writeRow(S, 5, r, a, b, methodSet(model, range, empirical, "", in));
            writeRow(S, 6, r, a, b, methodSet(model, range, empirical, "UseZForPValue", in));
        }
        calcRangeAAPC(model, range, summary, 7, dumpFolder);
        writeRow(S, 7, r, a, b, summary);
        writeRow(S, 8, r, a, b, methodSet(model, range, "FirstLastT", "", in));
        if (zValue) writeRow(S, 12, r, a, b, methodSet(model, range, "FirstLastT", "UseZForCI", in));
        writeRow(S, 13, r, a, b,
                 BaseBMRegModel::calcAAPC_Interval(range, p, k, pr.capmGeneralParam, pr.cvBetaChPTParam,
                                                   model.cvObsX, model.cvTau, model.mXWX, model.dSSE, pr.dDF,
                                                   model.actionOptions.strQuantileType, model.dAAPCSigLevel));
        // Methods 14 and 15 rest on method 7's row (its Trend, dSETrend and
        // dDF in places 3, 4 and 5), method 14 with the factor 2/3.
        ColumnVector row7(11);
        for (int32_t c = 1; c <= 11; ++c) row7(c) = S(r + kEvaluationRanges * 6, c);
        ColumnVector twoThirds(1), one(1);
        twoThirds(1) = 2.0 / 3.0;
        one(1) = 1.0;
        writeRow(S, 14, r, a, b, BaseBMRegModel::calcAAPC_Normal(row7, row7, twoThirds, model.dAAPCSigLevel));
        writeRow(S, 15, r, a, b, BaseBMRegModel::calcAAPC_Normal(row7, row7, one, model.dAAPCSigLevel));
    }
    model.mSpecialAAPCs = S;
} catch (...) {
    BmRethrowWithCallpath("evaluateAAPCRanges()", kClass, BmStdConversion::Announce);
}

void evaluateAPCEmpiricalCDF(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                             OneDimensionArray<OneDimensionArray<ColumnVector>>& perMethod)
try {
    const BMMParameterResults& pr = model.paramResults;
    perMethod.initialize(0);
    if (pr.lMBETA <= 0 || pr.cvBetaChPTParam.Nrows() == 0) return;
    const Matrix whole = BaseBMRegModel::fullRangeAAPCInterval(model.cvObsX);
    ColumnVector range(2);
    range(1) = whole(1, 1);
    range(2) = whole(1, 2);
    MethodInputs in = methodInputs(model, generator);
    const BendMkActionOptions& o = model.actionOptions;
    BmString modelWord, logWord, searchWord;
    BaseBMRegModel::getModelWords(modelWord, logWord, searchWord, o.lIndicatorModelType, o.lIndicatorLogModel,
                                  o.lSearchMethod);
    struct Run {
        const char* method;
        const char* option;
    };
    std::vector<Run> runs = {{"EmpCDFT", ""}};
    if (o.strQuantileType == "ZValue") runs.push_back({"EmpCDFZ", ""});
    runs.push_back({"EmpCDFT", "UseZForPValue"});
    runs.push_back({"EmpCDFQuantile", ""});
    perMethod.initialize(static_cast<int32_t>(runs.size()));
    for (size_t m = 0; m < runs.size(); ++m) {
        OneDimensionArray<ColumnVector> tauResults;
        const OneDimensionArray<ColumnVector> segments = in.base.calc_APC_MethodSet_Interface(
            generator, range, model.lMBETA - 1, model.lBMNum, pr.dDF, pr.capmGeneralParam, pr.cvBetaChPTParam, model.cvObsX,
            model.cvTau, model.mLimitsCI, in.hatSigma, model.dAAPCSigLevel, o.dAlpha, model.dBMSigLevel,
            model.dAPCSigLevel, o.dClstSigLevel, BmString(runs[m].method), tauResults, in.resamples,
            model.actionData, in.mW, in.mV, in.mSqrtW, in.mSqrtV, modelWord, logWord, searchWord, o.lJumpModel,
            o.dJumpPoint, o.lNEnd, o.lNBetwn, o.lNMidpt, model.capcvPredY, model.capcvErrors, o.dSeed, o.lNumPerm,
            model.cvBetaDelta, model.dSSE, model.dDegreeFreedom, 0, 0, 0, nullptr, BmString(runs[m].option),
            BmString("YES"));
        OneDimensionArray<ColumnVector>& out = perMethod[static_cast<int32_t>(m)];
        out.initialize(segments.GetSize().GetDimension());
        for (int32_t i = 0; i < segments.GetSize().GetDimension(); ++i)
            out[i] = BaseBMRegModel::convert_AAPCResults_longtoshort(segments[i], pr.dDF);
    }
} catch (...) {
    BmRethrowWithCallpath("evaluateAPCEmpiricalCDF()", kClass, BmStdConversion::Announce);
}

void buildEvaluationTable(const BasicBendMkResults& model, const OneDimensionArray<BmString>& templateRow,
                          OneDimensionArray<OneDimensionArray<BmString>>& table)
try {
    const BMMParameterResults& pr = model.paramResults;
    const int32_t p = model.lMBETA;
    const int32_t k = model.lBMNum;
    const int32_t rows = std::max(p - 1, k);
    if (templateRow.GetSize().GetDimension() < 31)
        BmException::Generatef("The template row has %d columns; the evaluation table needs at least 31.", kClass,
                               static_cast<int>(templateRow.GetSize().GetDimension()));
    auto number = [](double v) {
        BmString s;
        s << v;
        return s;
    };
    table.initialize(rows);
    for (int32_t i = 0; i < rows; ++i) {
        OneDimensionArray<BmString>& row = table[i];
        row = templateRow;
        row[17] = number(pr.dDF);
        if (std::isfinite(model.dBIC)) row[18] = number(model.dBIC);
        if (i < p - 1) {
            const Matrix& m = pr.capmStandardParam[i];
            row[19] = number(i + 1);
            row[20] = number(m(1, 1));
            row[21] = number(m(1, 2));
        }
        if (i == 0 && pr.capmStandardParam.GetSize().GetDimension() > 0) {
            row[22] = number(pr.capmStandardParam[0](2, 1));
            row[23] = number(pr.capmStandardParam[0](2, 2));
        }
        if (i < k) {
            row[24] = number(i + 1);
            row[25] = number(model.cvTau(i + 1));
            row[26] = number(model.mLimitsCI(2, i + 1));
            row[27] = number(model.mLimitsCI(1, i + 1));
            row[28] = number(pr.capmStandardParam[0](i + 3, 1));
            row[29] = number(pr.capmStandardParam[0](i + 3, 2));
        }
        row[30] = number(model.dSSE);
    }
} catch (...) {
    BmRethrowWithCallpath("buildEvaluationTable()", kClass, BmStdConversion::Announce);
}

}  // namespace ModelEvaluation
