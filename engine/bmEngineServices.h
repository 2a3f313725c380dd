// bmEngineServices: what the engine offers the layers below it through their interfaces.
#pragma once

class bmComparabilityRatioInterval;

// The comparability-ratio interval that the output-file handler shows; it reads
// no calculator state, so one constant instance serves every thread.
const bmComparabilityRatioInterval& bmEngineComparabilityRatioInterval();
// Registers the engine's implementations with the result records (call once at
// start-up, before output files are opened).
void bmRegisterEngineServices();
