// Writes one kind of setting many times, as a second running instance would (two-instance test).
#include "app/bmRegistry.h"
#include "foundation/BmException.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Arguments: settings file, "output" or "export", count. Step i sets output display
// option i % 51 to i, or export option i % 16 of "Export Data Options" to i.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <settings file> output|export <count>\n", argv[0]);
        return 2;
    }
    try {
        bmRegistry settings{BmString(argv[1])};
        const bool output = std::strcmp(argv[2], "output") == 0;
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            if (output) {
                settings.SetSingleOutputDisplayOption(i % bmRegistry::kNumOutputOptions, i);
            } else {
                settings.SetSingleExportOption(i % bmRegistry::kNumExportOptions, i, bmRegistry::kExportData);
            }
        }
    } catch (const BmException& e) {
        std::fprintf(stderr, "%s\n%s\n", e.GetErrorMessage(), e.GetCallpath());
        return 1;
    }
    return 0;
}
