// harness_run: runs one evaluation routine of the harness on a group data file and prints its text (developer use).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "compare/ComparabilityTestResults.h"
#include "foundation/BmException.h"
#include "harness/HarnessAction.h"
#include "harness/HarnessData.h"
#include "harness/ModelEvaluation.h"

namespace {

// Runs one harness routine from the command line. main turns the arguments into Settings, settles
// the dump folder and calls run, which loads the data file into a HarnessAction, seeds one random
// generator and branches on the routine name. Each branch adjusts the action's options before it
// calls the harness and prints what the action holds afterwards. Bad arguments are reported by
// exception, and main turns a standard exception into a line on standard error and exit code 1.
const char* const kUsage =
    "usage: harness_run ROUTINE FILE [--min K] [--max K] [--perm P] [--bic CODE] [--model 1|2] [--seed S] "
    "[--dump DIR]\n"
    "ROUTINE: overk, overk-base, groups, eachgroup, best, vectors, trailing, ranges\n"
    "FILE: lines \"Group ID, X, Y, SE\" after a header line\n";

// The initial values are the defaults for options that are not given. A bic of 0 leaves the
// criterion off, and the fixed seed makes repeated runs start the generator from the same state.
struct Settings {
    std::string routine, file, dump;
    int32_t kMin = 0, kMax = 2, perm = 5, bic = 0, model = 2;
    uint32_t seed = 12345;
};

// Reads one whole number for an option and refuses it unless it lies from low to high, both
// included. The flag is passed only to name the option in the message.
int32_t number(const std::string& flag, const char* text, int32_t low, int32_t high)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // end == text means no digits were found, and a character left at end means trailing text, so
    // "12x" is refused rather than read as 12. The range is tested on the long, before the cast
    // could cut off high bits.
    if (end == text || *end != '\0' || v < low || v > high)
        BmException::Generatef("%s (value=%s) is out of range, it must be a whole number from %d to %d.",
                               "harness_run", flag.c_str(), text, static_cast<int>(low), static_cast<int>(high));
    return static_cast<int32_t>(v);
}

// Takes the routine and the file by position, then pairs of flag and value; a repeated flag keeps
// its last value. The routine name is not checked here but in run.
Settings parse(int argc, char** argv)
{
    if (argc < 3) BmException::Generatef("%s", "harness_run", kUsage);
    Settings s;
    s.routine = argv[1];
    s.file = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) BmException::Generatef("%s needs a value.\n%s", "harness_run", flag.c_str(), kUsage);
        // Steps i onto the value, so the loop moves on by two arguments. Whatever follows a flag
        // is its value, even if it starts with two dashes.
        const char* value = argv[++i];
        // number returns an int32_t, which is why the seed's upper bound is 2147483647 although
        // the field is unsigned.
        if (flag == "--min") s.kMin = number(flag, value, 0, 20);
        else if (flag == "--max") s.kMax = number(flag, value, 0, 20);
        else if (flag == "--perm") s.perm = number(flag, value, 1, 100000);
        else if (flag == "--bic") s.bic = number(flag, value, 0, 4);
        else if (flag == "--model") s.model = number(flag, value, 1, 2);
        else if (flag == "--seed") s.seed = static_cast<uint32_t>(number(flag, value, 0, 2147483647));
        else if (flag == "--dump") s.dump = value;
        else BmException::Generatef("Unknown option %s.\n%s", "harness_run", flag.c_str(), kUsage);
    }
    return s;
}

HarnessAction actionFor(const Settings& s)
{
    HarnessAction a;
    a.actionData = readHarnessData(s.file);
    BendMkActionOptions& o = a.actionOptions;
    o.lMinBMNum = s.kMin;
    o.lMaxBMNum = s.kMax;
    o.lNumPerm = s.perm;
    // Code 0 turns the criterion off, and the 0 stored as the method then does no harm to
    // checkRunSettings, which looks at the code only with the criterion on.
    o.bUseBIC = s.bic != 0;
    o.lBMBICMethod = s.bic;
    o.lIndicatorModelType = s.model;
    o.lNEnd = 2;
    o.lNBetwn = 2;
    o.dAlpha = 0.05;
    o.strQuantileType = "ZValue";
    a.strDumpFolder = s.dump;
    return a;
}

void printRun(const HarnessAction& a)
{
    std::cout << "Selected number of bendmarks: " << a.lSelectedIndex << "\n";
    for (int32_t t = 0; t < a.capPermResults.GetSize().GetDimension(); ++t)
        std::cout << a.capPermResults[t].PrintResults().GetCString() << "\n";
    for (int32_t i = 0; i < a.capResults.GetSize().GetDimension(); ++i) {
        BmString text;
        a.capResults[i].PrintResults(text, 0);
        std::cout << text.GetCString() << "\n";
    }
}

// The action is a local copy of the settings, so a branch may overwrite its options freely. The
// data file is read before the routine name is compared, so an unknown name is refused only in the
// last branch.
void run(const Settings& s)
{
    HarnessAction a = actionFor(s);
    ClassesRandomFuns::RandomZeroToOne generator;
    generator.SetSeed(s.seed);
    const std::string& r = s.routine;
    if (r == "overk" || r == "overk-base") {
        if (r == "overk") a.runCombinedGroupOverK(generator, 0.0);
        else a.runCombinedGroupOverKWithBaseModel(generator, 0.0);
        printRun(a);
    } else if (r == "best") {
        // Set before estimatePhi, so that the estimate and the fit after it both see error type 1.
        a.actionOptions.lAutoCorrelation = 1;
        const double phi = a.estimatePhi();
        std::cout << "Estimated phi: " << phi << "\n";
        a.fitBestModelWithEstimatedPhi(generator);
        printRun(a);
    } else if (r == "groups") {
        // The combined fit gets its own copy, so that the options forced on it do not reach a,
        // which runs the separate fits. With minimum and maximum both at s.kMin there is one
        // number of bendmarks to fit, and capResults[0] is that fit. Its errors and predicted
        // values, stacked over the groups, are inputs of the test, so it has to run first.
        HarnessAction combined = a;
        combined.actionOptions.lMinBMNum = s.kMin;
        combined.actionOptions.lMaxBMNum = s.kMin;
        combined.actionOptions.bUseBIC = true;
        combined.actionOptions.lBMBICMethod = 2;
        combined.runCombinedGroupOverK(generator, 0.0);
        const ColumnVector e = HarnessAction::stackVectors(combined.capResults[0].capcvErrors);
        const ColumnVector yHat = HarnessAction::stackVectors(combined.capResults[0].capcvPredY);
        ComparabilityTestResults result;
        a.testGroupsAgainstCombined(generator, s.kMin, result, e, yHat);
        BmString text;
        result.print(text);
        std::cout << "Separate group fits against one combined fit, k = " << s.kMin << "\n"
                  << text.GetCString() << "\n";
    } else if (r == "eachgroup") {
        // Individual groups: the observed response and its mirror image in time.
        const int32_t G = a.actionData.capcvX.GetSize().GetDimension();
        a.capcapcvVectors.initialize(2);
        for (int32_t l = 0; l < 2; ++l) {
            a.capcapcvVectors[l].initialize(G);
            for (int32_t d = 0; d < G; ++d) {
                const ColumnVector& y = a.actionData.capcvY[d];
                ColumnVector v = y;
                // Reverses the order within each group. Values are read from y and written to v,
                // so none is overwritten before it is used: with 5 points v(1) is y(5) and v(5) is
                // y(1).
                if (l == 1)
                    for (int32_t i = 1; i <= y.Nrows(); ++i) v(i) = y(y.Nrows() + 1 - i);
                a.capcapcvVectors[l][d] = v;
            }
        }
        a.runEachGroupOverK(generator, 0.0);
        for (int32_t l = 0; l < 2; ++l) {
            std::cout << "Individual group " << l + 1 << ": selected " << a.caplValues[l] << "\n";
            for (int32_t i = 0; i < a.capcapResults[l].GetSize().GetDimension(); ++i)
                std::cout << "  k = " << a.capcapResults[l][i].lBMNum << ", SSE = " << a.capcapResults[l][i].dSSE
                          << "\n";
            for (int32_t t = 0; t < a.capcapPermResults[l].GetSize().GetDimension(); ++t)
                std::cout << a.capcapPermResults[l][t].PrintResults().GetCString() << "\n";
        }
    } else if (r == "vectors") {
        const ColumnVector y = HarnessAction::stackVectors(a.actionData.capcvY);
        const ColumnVector x = HarnessAction::stackVectors(a.actionData.capcvX);
        std::cout << "Observations: " << y.Nrows() << "\n"
                  << "Standard deviation of Y: " << HarnessAction::standardDeviation(y) << "\n"
                  << "SSE of Y on X through the origin: " << HarnessAction::originRegressionSSE(y, x) << "\n";
    } else if (r == "trailing" || r == "ranges") {
        // actionFor has already set the maximum to s.kMax, so this leaves a single number of
        // bendmarks and --min has no effect here. Method 2 is BIC in criterionOf.
        a.actionOptions.lMinBMNum = s.kMax;
        a.actionOptions.bUseBIC = true;
        a.actionOptions.lBMBICMethod = 2;
        a.runCombinedGroupOverK(generator, 0.0);
        // A reference, so the object given to evaluateAAPCRanges is the one printed below.
        BasicBendMkResults& m = a.capResults[0];
        ModelEvaluation::RangeEvaluationTrace trace;
        if (r == "ranges") ModelEvaluation::evaluateAAPCRanges(m, generator, a.strDumpFolder, &trace);
        BmString text;
        m.PrintResults(text, 0);
        std::cout << text.GetCString() << "\n";
        // What the range methods took from refits, for checking them outside.
        if (r == "ranges") std::cout << "Refit inputs of the range methods:\n" << ModelEvaluation::traceText(trace);
    } else {
        BmException::Generatef("Unknown routine %s.\n%s", "harness_run", r.c_str(), kUsage);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Settings s = parse(argc, argv);
        bool madeFolder = false;
        // The debug dumps go to a fresh temporary folder unless one is named;
        // the working directory is never changed.
        if (s.dump.empty()) {
            // mkdtemp needs the six X characters at the end of the name and replaces them in
            // place. It therefore gets a writable, null-terminated buffer, while pattern stays
            // unchanged for the error message.
            std::string pattern = (std::filesystem::temp_directory_path() / "harness_run.XXXXXX").string();
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            if (mkdtemp(buffer.data()) == nullptr)
                BmException::Generatef("No temporary folder could be made from %s.", "harness_run", pattern.c_str());
            s.dump = buffer.data();
            madeFolder = true;
        }
        std::cout << "Debug dumps go to " << s.dump << "\n";
        run(s);
        // A folder of ours that no dump was written to is not left behind.
        std::error_code ignored;
        // Only a folder made above can be removed, never one named with --dump. If is_empty fails
        // it returns false through the error code form, and the folder stays; remove does not
        // delete a folder that still has entries.
        if (madeFolder && std::filesystem::is_empty(s.dump, ignored)) std::filesystem::remove(s.dump, ignored);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
