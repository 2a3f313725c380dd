// The libFuzzer entry of one target, chosen at build time by BM_FUZZ_TARGET.
#include "fuzz/bmFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return bmFuzz::BM_FUZZ_TARGET(data, size); }
