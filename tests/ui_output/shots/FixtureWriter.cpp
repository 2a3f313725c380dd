// Writes one output fixture of the test suites into a folder, for looking at it in the real program.
//
//   ui_output_fixture_writer <kind name> <folder>     prints the path of the output file written
#include "foundation/BmException.h"
#include "tests/support/bmOutputFixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <kind, e.g. Parallel> <folder>\n", argv[0]);
        return 2;
    }
    for (bm_fixture::Kind kind : bm_fixture::AllKinds()) {
        if (std::string(bm_fixture::KindName(kind)) != argv[1]) continue;
        try {
            std::printf("%s\n", bm_fixture::WriteFixture(kind, argv[2]).c_str());
            return 0;
        } catch (BmException& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "no fixture kind %s\n", argv[1]);
    return 2;
}
