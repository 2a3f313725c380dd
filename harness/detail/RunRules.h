// Rules shared by the harness runs over k: criterion by code, settings checks, fixed columns, test degrees of freedom.
#pragma once

#include <cstdint>

#include "foundation/BmException.h"
#include "foundation/OneDimensionArray.h"
#include "models/PermutationResults.h"
#include "stats/CommonMath.h"
#include "harness/HarnessAction.h"

namespace bm_harness_detail {

// Criterion value of one fit by the options' code (1 MBIC, 2 BIC, 3 BIC3,
// 4 BIC counting the bendmarks).
inline double criterionOf(const BasicBendMkResults& r, int32_t N, int32_t code)
{
    switch (code) {
    case 1: return ForAllBendMkAction::calcMBIC(r, N);
    case 2: return ForAllBendMkAction::calcBIC(r, N);
    case 3: return HarnessAction::calcBIC3(r, N);
    default: return ForAllBendMkAction::calcBICWithBMs(r, N);
    }
}

// The settings these runs cannot work without are checked before anything
// changes: the criterion code (with the criterion on) and the model type.
inline void checkRunSettings(const BendMkActionOptions& o)
{
    if (o.bUseBIC && (o.lBMBICMethod < 1 || o.lBMBICMethod > 4))
        BmException::Generatef("Criterion method (value=%d) is out of range, it must be 1 to 4.", "HarnessAction",
                               static_cast<int>(o.lBMBICMethod));
    if (o.lIndicatorModelType != 1 && o.lIndicatorModelType != 2)
        BmException::Generatef("Model type (value=%d) is out of range, it must be 1 (identical) or 2 (parallel).",
                               "HarnessAction", static_cast<int>(o.lIndicatorModelType));
}

inline int32_t fixedColumns(const BendMkActionOptions& o, int32_t G)
{
    return o.lIndicatorModelType == 1 ? 2 : G + 1;
}

inline int32_t denominatorDF(const BendMkActionOptions& o, int32_t N, int32_t k1, int32_t G)
{
    return o.lIndicatorModelType == 1 ? N - (2 * k1 + 2) : N - 2 * k1 - G - 1;
}

// The closing steps of one sequential test from the ratios r_j = SSE(k0) /
// SSE(k1) of its data sets (0 the observed one, which counts itself): F, its
// tail probability, the permutation p-value, and the move of k0 or k1.
inline void decideTest(PermutationResults& pr, const OneDimensionArray<double>& ratio, int32_t& k0, int32_t& k1)
{
    const int32_t P = ratio.GetSize().GetDimension();
    pr.dF = pr.lDenominatorDF * (ratio[0] - 1.0) / pr.lNumeratorDF;
    pr.dPFromDistrib = CommonMath::fUpperTailProb(pr.dF, pr.lNumeratorDF, pr.lDenominatorDF);
    int32_t atLeast = 0;
    for (int32_t j = 0; j < P; ++j)
        if (ratio[j] >= ratio[0]) ++atLeast;
    pr.dPValue = static_cast<double>(atLeast) / P;
    if (pr.dPValue <= pr.dAlpha) {
        ++k0;
        pr.lFinalSelectedModel = k1;
    } else {
        --k1;
        pr.lFinalSelectedModel = k0;
    }
}

// The parameter results of a fitted model from unshifted data. The identical
// model is one line through the points of every group, so its results come
// from the groups taken together as one series.
inline void parameterResultsOf(const BendMkActionData& data, BasicBendMkResults& r)
{
    const int32_t G = data.capcvX.GetSize().GetDimension();
    if (r.lMBETA != 2 || G <= 1) {
        calcParameterResults(data, r);
        return;
    }
    BendMkActionData one = data;
    one.capstrGroupIDs.initialize(1);
    one.capstrGroupIDs[0] = data.capstrGroupIDs[0];
    one.capcvX.initialize(1);
    one.capcvY.initialize(1);
    one.capcvX[0] = HarnessAction::stackVectors(data.capcvX);
    one.capcvY[0] = HarnessAction::stackVectors(data.capcvY);
    calcParameterResults(one, r);
}

}  // namespace bm_harness_detail
