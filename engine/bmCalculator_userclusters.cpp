// bmCalculator: the run of a by-group over the user-defined cluster formats.
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"

void bmCalculator::UserDefinedClusterMod(bmCalcData*, bmBackgroundProgressTrackerWithBar*, bmCalcDataHandler*, int32_t,
                                         int32_t, std::vector<std::vector<std::vector<double>>>,
                                         std::vector<std::vector<std::vector<double>>>)
{
    BmException::Generate("User-defined cluster formats are not available in this build.", "bmCalculator");
}
