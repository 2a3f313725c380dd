// Output files computed by the real engine from the bundled sample, for suites that read output files.
#pragma once

#include <string>

namespace bm_fixture {

enum class EngineKind {
    StandardErrorsBIC,   // log-linear with standard errors, 0..2 bendmarks, BIC
    ConstantLinearBIC3   // linear, constant variance, 0..2 bendmarks, BIC3
};

// Runs the engine over the comma-separated file (grp, year, value, standard error; by-groups
// 1 and 2) and returns the path of the output file written into the folder.
std::string WriteEngineOutput(EngineKind kind, const std::string& csvFile, const std::string& folder);

}  // namespace bm_fixture
