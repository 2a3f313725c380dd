// Writes the fuzz seed corpus: bm_fuzz_seeds <folder>.
#include "fuzz/bmFuzzTargets.h"

#include "foundation/BmException.h"

#include <cstdio>

// Exits with 2 for a wrong argument count, 1 when WriteSeeds throws a BmException, whose text goes
// to stderr, and 0 once it returns.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        bmFuzz::WriteSeeds(argv[1]);
    } catch (const BmException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
