// bmCalculator: the developer variant of the clustering run that logs its settings and partitions.
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"

void bmCalculator::ClusterModWithLog(bmCalcData*, BmProgressInterface*, bmCalcDataHandler*, int32_t,
                                     std::vector<std::vector<std::vector<double>>>)
{
    BmException::Generate("The logged clustering run is not available in this build.", "bmCalculator");
}
