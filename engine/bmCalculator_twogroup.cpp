// bmCalculator: the pairwise comparison of by-groups, pair by pair into the output file.
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"

bool bmCalculator::TwoGroupComp(BmString, BmProgressInterface*, const ColumnVector&, BmVector<bool>)
{
    BmException::Generate("The pairwise comparison is not available in this build.", "bmCalculator");
    return false;
}
