// bmCalculator: clustering of the by-groups of a cohort, and its developer variant with a log.
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"

void bmCalculator::ClusterMod(bmCalcData*, bmBackgroundProgressTrackerWithBar*, bmCalcDataHandler*, int32_t, int32_t,
                              std::vector<std::vector<std::vector<double>>>,
                              std::vector<std::vector<std::vector<double>>>)
{
    BmException::Generate("Clustering of by-groups is not available in this build.", "bmCalculator");
}

void bmCalculator::ClusterModWithLog(bmCalcData*, BmProgressInterface*, bmCalcDataHandler*, int32_t,
                                     std::vector<std::vector<std::vector<double>>>)
{
    BmException::Generate("Clustering of by-groups is not available in this build.", "bmCalculator");
}
