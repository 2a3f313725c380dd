// bmCalculator: model selection of one cohort by Hudson's method.
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"

void bmCalculator::SelModESR(bmCalcData*, bmBackgroundProgressTrackerWithBar*, int32_t, int32_t, bmCalcDataHandler*)
{
    BmException::Generate("Hudson's method is not available in this build.", "bmCalculator");
}
