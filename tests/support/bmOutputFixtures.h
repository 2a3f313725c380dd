// Output files with hand-picked results, written through the output-file writer, for the presentation, export and output-window tests.
#pragma once

#include "results/bmCalcData.h"
#include "results/bmClusterMADWD.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

#include <string>
#include <vector>

namespace bm_fixture {

// Every fixture kind. The numbers of each are chosen by hand (see MakeModel) so that a
// test can write its expected cell texts from them without running the engine.
enum class Kind {
    LogLinear,        // one cohort, 0..2 bendmarks (bendmark 1 of the 2-bendmark model on a data point), BIC
    MinOneVarying,    // by-variable Sex (formatted), minimum 1: Female has fewer observations and models; MADWD on
    Linear,           // not log-linear: slopes instead of APCs
    StandardErrors,   // error model 2 with a standard-error column in the graph matrices
    ExcludedLast,     // the session carries a last-value entry for its cohort
    Unusable,         // second cohort of two is not usable (by-variable without formats)
    Permutation,      // permutation tests, three F tests
    BIC,
    MBIC,
    BIC3,
    WBIC,
    DataDependent,
    MADWDFailure,     // the final selected model failed MADWD
    Empirical,        // empirical-quantile intervals
    Parallel,         // pairwise comparison, test for parallelism (Female's slopes are 0.02 (j + 1))
    Coincident,       // pairwise comparison, test for coincidence
    Jump1,
    Jump2,
    Jump3,
    Jump4,
    Jump5,
    Jump6,
    Delay,
    JumpDelay,        // jump kind 1 with delay
    Clustering,       // two clusters of three age groups; cluster MADWD comparisons (1.2345 pass, 0.0789 fail, 2.5 pass)
    ByVarsFormats,    // two by-variables, both formatted
    ByVarsNoFormats,  // two by-variables, neither formatted
    VarCovMatrix      // error model 5 with the cohort's matrix
};

const char* KindName(Kind kind);
std::vector<Kind> AllKinds();

// The years 2000 .. 2000 + nObs - 1. Model k of a cohort (seed s shifts the observed
// values by s):
//   observed y_i = 10 + i + s (i from 0), modelled y_i + 0.25, standard error 0.5 + 0.01 i;
//   bendmarks: k = 1 at 2004.5 (a bendmark row 2004.5 / -9999 / 14.75 + s);
//              k = 2 at 2003 (on the data point 2003: no extra row) and 2006.5 (row 2006.5 / -9999 / 17.75 + s);
//              k = 3 at 2002, 2004 and 2006 (all on data points); interval estimate +- 1;
//   segment j (from 0): APC 1.5 + j with interval (0.5 + j, 2.5 + j), statistic 3 + j, p-value 0.001 * (j + 1);
//              for k = 2 segment 1 has APC 0.5 with interval (-0.5, 1.5) (not significant);
//              intercept 2.0 + j (SE 0.1), slope 0.01 (j + 1) (SE 0.002, t 5 + j, p 0.0004 * (j + 1));
//   slope difference j: 0.01 (SE 0.003, t 3.3, p 0.02); for k = 2 the second has no valid SE;
//   nObs, 2 + 2k parameters, df nObs - 2 - 2k, SSE 3 / (k + 1), MSE SSE / df;
//   BIC 1.25 - 0.5 k, BIC3 1.5 - 0.25 k, WBIC 1.75 - 0.125 k, MBIC 2 - 0.5 k, weight 0.25 k;
//   covariance (2 + 2k square, interleaved by segment): c(r, r) = 0.01 r, c(r, q) = 0.001 (r + q);
//   AAPCs: full range 2000-last (2.5, 1.5..3.5, t 4.5, p 0.0004); last 5 observations
//          (3.0, 2.0..4.0, t 5.0, p 0); 2000-2005 (1.25, -0.5..3.0, t 1.2, p 0.25).
bmTable MakeModel(int k, int nObs, double seed);

// A session over a small data file in the folder: the given by-variables (each with a
// format whose levels 1, 2, ... carry the given labels; an empty list means no format),
// year, rate; log-linear, minimum 0 and maximum 2 bendmarks, BIC, interval "Year".
bmSession MakeSession(const std::string& folder, const std::vector<std::vector<std::string>>& byVars);

// One output file written through the writer: the cohorts in order (levels of the
// combinations given), then the comparisons the handler sets up for pairs.
struct OutputContents {
    std::vector<std::vector<int>> levels;  // one combination per cohort block (empty: one cohort, no by-variable)
    std::vector<bmCalcData> cohorts;
    std::vector<bmCalcData> comparisons;
    int iLastNumByVarCats = 0;
    // A clustering run: the cohorts are the cluster results of one by-group.
    bool bClustering = false;
    BmVector<bmAdjustVarFormat> vInitialCompression;  // the by-group's pre-clustering groups
    bmClusterMADWD clusterMADWD;                       // given to every cluster result when it has entries
};
void WriteOutput(const std::string& path, const bmSession& session, const OutputContents& contents);

// Writes the fixture of that kind into the folder and returns its path.
std::string WriteFixture(Kind kind, const std::string& folder);

// A file of nCohorts cohorts (by-variable "Group" with numbered labels), each with
// models 0..2 of 12 observations; for the refresh benchmark.
std::string WriteManyCohorts(int nCohorts, const std::string& folder);

}  // namespace bm_fixture
