// bmo_dump: prints an output file as text (a test tool; "bmo_dump file.bmo").
#include "foundation/BmException.h"
#include "tests/results/tools/bmoDump.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmo_dump <output file>\n");
        return 2;
    }
    try {
        std::fputs(BmoDumpFile(argv[1]).c_str(), stdout);
        return 0;
    } catch (const BmException& e) {
        std::fprintf(stderr, "%s\n%s\n", e.GetErrorMessage(), e.GetCallpath());
        return 1;
    }
}
