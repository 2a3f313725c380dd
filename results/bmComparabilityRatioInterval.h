// The comparability-ratio interval as seen from the output-file handler: an interface that the engine implements.
#pragma once

#include "foundation/BmMatrix.h"

class bmSession;

// The calculator sits above the result records, so the handler cannot create one.
// The engine implements this interface and registers one instance at start-up;
// bmCalcHandler::Calculate_Comparability_Ratio_CI calls it.
class bmComparabilityRatioInterval {
public:
    virtual ~bmComparabilityRatioInterval() = default;
    // Fills the out vector with the interval of the comparability ratio dRatio with
    // variance dVariance at level dAlpha, computed over the given session.
    virtual void Calculate_Comparability_Ratio_CI(const bmSession& session, ColumnVector* pOut, double dRatio,
                                                  double dVariance, double dAlpha) const = 0;
};

// Registers the implementation (null removes it). The object must outlive its use;
// registration and lookup are safe from any thread.
void bmRegisterComparabilityRatioInterval(const bmComparabilityRatioInterval* pInterval);
const bmComparabilityRatioInterval* bmGetComparabilityRatioInterval();
