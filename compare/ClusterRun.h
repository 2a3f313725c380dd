// ClusterRun: the steps that the clustering run of a cohort and its logged variant share.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compare/ClusterAgeSeries.h"
#include "compare/MultipleGroupCluestering_ModelInfo.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "session/bmSessionParts.h"

class bmCalcData;
class bmCalcDataHandler;
class bmCalculator;
class bmSession;

class ClusterRun {
public:
    // The session's settings of a clustering run.
    struct Settings {
        BmString sCriterion;   // int 44: 0 "JPerm-CBIC", 2 "jwbic-cbic", else "JBIC-CBIC"
        BmString sOrder;       // int 43: 0 "ordered", else "unordered"
        int32_t iErrorModel = 0;       // int 2
        int32_t iGroupErrorValue = 0;  // 2 for standard errors from the data, else 0
        int32_t iModelType = 2;        // int 21 = 1 gives 1, else 2
        int32_t iMinK = 0, iMaxK = 0;
        int32_t iNEnd = 2, iNBetween = 2, iNMid = 0;
        int32_t iMaxClusters = 1;
        int32_t iNumPerm = 1;          // int 13 + 1
        bool bLog = false;
        double dPermAlpha = 0.05, dBMAlpha = 0.05, dAPCAlpha = 0.05, dAAPCAlpha = 0.05;
        int32_t iSeed = 0;
        double dPhi = 0.0;
        double dEta = 0.0;
        bool bMADWD = false;
        double dRatesPerN = 100000.0;
    };

    static Settings readSettings(const bmSession& s);
    // The checks that open either run (the cohort's result and its holder, the session and the
    // design matrix are there), then the session's settings.
    static Settings startRun(const bmCalculator& calc, const bmCalcData* pResult, const bmCalcDataHandler* pHandler);
    // The cohort's groups, each with its format and n usable values; otherwise a BmException.
    static BendMkActionData checkedGroups(const bmCalculator& calc, const Settings& o, int32_t n);
    // The age groups of each cluster merged into D (n rows a cluster), installed as the
    // calculator's cluster data, and read back as one series a cluster (not yet checked).
    static BendMkActionData mergeClusters(bmCalculator& calc, int32_t n, int32_t K, const ClusterAgeSeries::Partition& clusters,
                                          const bmRateTableList& ageGroups, const Settings& o, Matrix& D);
    // The results iFirst.. of the handler, one a cluster: first and last group, the Q value qOf(c),
    // the cluster's label under the cohort's label (also pending for the ordered writer), then
    // every cluster's label list, and the ranges and Q values of all clusters on each result.
    // A cancelled pStop ends each pass over the clusters early.
    static void labelClusters(bmCalcDataHandler& handler, int32_t iFirst, int32_t K,
                              const ClusterAgeSeries::Partition& clusters,
                              const std::vector<bmAdjustVarFormat>& formats, const BmVector<BmString>& cohortLabel,
                              const std::function<double(int32_t c)>& qOf, const BmProgressInterface* pStop);
    // The calculator's cluster data matrix and row identifiers as one series per group.
    static BendMkActionData groupDataOf(const bmCalculator& calc, const Settings& o);
    // Every series holds n finite values with variances above 0; otherwise a BmException naming
    // the series ("Group" or "Cluster") and the observation.
    static void checkSeries(const BendMkActionData& d, int32_t n, const Settings& o, const char* what);
    static MultipleGroupCluestering_ModelInfo clusteringInput(const BendMkActionData& groups, const Settings& o,
                                                              int32_t iSelectionCode, int32_t iNEnd,
                                                              int32_t iNBetween);
    // Response, standard errors and weights of one merged cluster series. r counts the rows of
    // the merged cluster matrix D across clusters. The variance is built on the rate (the
    // untransformed y on a linear scale, exp(y) on the log scale): 1 Poisson without population
    // v = rate, 4 Poisson v = rate 1e10 / pop^2 (the rate then per N over pop), 2 v = se^2, else
    // 1; on the log scale v / rate^2. Weight 1 / v, and 1 under error model 0.
    static void clusterInputs(int32_t iErrorModel, bool bLog, double dRatesPerN, const ColumnVector& cvY,
                              const Matrix& D, int32_t& r, Matrix& mY, Matrix& mSE, ColumnVector& cvWgt);
    static BmString clusterLabelOf(int32_t c, const std::vector<bmAdjustVarFormat>& formats,
                                   const OneDimensionArray<int32_t>& groups);
};
