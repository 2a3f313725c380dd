// ClusterFitting: the AR(1) coefficient of every cluster slot for the weights of per-cluster fits.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BendMkActionData.h"

// The base-model settings of a trial fit, in the order the callers hand them over.
struct ClusterTrialFitSettings {
    ColumnVector cvTauPredefined;
    bool bUseTauPredefined = false;
    int32_t lIndicatorModelType = 2;
    int32_t lBMNum = 0;
    int32_t lFittingMethods = 0;
    int32_t lSearchMethod = 0;
    int32_t lJumpModel = 0;
    double dJumpPoint = -1.0;
    int32_t lNEnd = 2;
    int32_t lNBetwn = 2;
    int32_t lNMidpt = 0;
    double dBMSigLevel = 0.05;

    // The settings of a base-model input, with the number of bendmarks of the trial fit.
    static ClusterTrialFitSettings fromBaseModelInfo(const BaseBMRegModel_ModelInfo& info, int32_t lBMNum);
};

// Slot 0 is all clusters pooled, slot k cluster k alone; coefficient vectors hold slot s at
// element s + 1. Modes: 0 none, 1 estimated from a trial fit, 2 specified.
class ClusterFitting {
public:
    // phis gets K + 1 elements, K the number of clusters (groups) of the cluster data.
    static void fitClusterModels(ColumnVector& phis, int32_t mode, double phi, const BendMkActionData& clusters,
                                 const ClusterTrialFitSettings& settings);
    // Mode 0 (and any unknown mode) 0.0, mode 2 phi, mode 1 the lag-one autocorrelation of the
    // residuals of an unweighted trial fit. An AR(1) coefficient at or beyond +-1 has no weight
    // matrices (1 - phi^2 <= 0) and is refused, estimated or specified.
    static double computeClusterAutoParamPhi(int32_t mode, const BendMkActionData& slotData, double phi,
                                             const ClusterTrialFitSettings& settings);
    // s1 / s0 over the stacked residuals (products run across group boundaries); 0 when s0 is
    // not positive, capped at 1.0 from above.
    static double residualAutocorrelation(const OneDimensionArray<ColumnVector>& residuals);
};
