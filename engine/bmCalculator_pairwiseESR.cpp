// bmCalculator: the pairwise comparison refined by Hudson's method, with early stopping.
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"

void bmCalculator::CompModESR(bmCalcData*, BmProgressInterface*, int32_t, int32_t)
{
    BmException::Generate("The comparison with early stopping is not available in this build.", "bmCalculator");
}
