// bmCalculator: the comparison models' coefficient covariance, refused until the comparison models are in place.
#include "engine/bmCalculator.h"

// The pairwise comparison files replace this file with the real covariance.
double bmCalculator::BendMkSEsComp(int32_t /*k*/, const ColumnVector& /*cvBMs*/, Matrix& /*mCov*/, bmTable* /*pModel*/)
{
    BmException e("The covariance of the comparison model (BendMkSEsComp) is not available: the pairwise comparison "
                  "models are not part of this build yet.",
                  "bmCalculator::BendMkSEsComp()");
    e.AddCallpath("BendMkSEsComp()", "bmCalculator");
    throw e;
}
