// Tests of the fit options: defaults, the printout as golden text, release and deep copies.
#include "models/BendMkActionOptions.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Checks the fit options, largely through the text that PrintOptions returns. This constant is the
// full text for untouched options, and it serves twice: for a newly built object and for one reset
// by assigning 0. The settings test changes a few fields at a time and looks only for the lines
// they affect. The last two tests tell release apart from reset: release keeps some settings and
// empties the strings, while reset brings every printed default back.
const char* const kDefaultPrintout =
    "\n"
    "lIndicatorBMAction : --- 0\n"
    "Number of Clusters : --- 0\n"
    "Max Number of BMs  : --- 0\n"
    "Min Number of BMs  : --- 0\n"
    "Permutation Number : --- 0\n"
    "Sig. Level (alpha) : --- 0.000000\n"
    "dBMSigLevel        : --- 0.050000\n"
    "dAPCSigLevel       : --- 0.050000\n"
    "dAAPCSigLevel      : --- 0.050000\n"
    "dClstSigLevel      : --- 0.050000\n"
    "dJumpCompSigLevel  : --- 0.050000\n"
    "Search Method      : --- Grid Search\n"
    "BIC Option         : --- No\n"
    "Model Type         : --- Parallel\n"
    "Log model?         : --- log(y)=x+e\n"
    "lJumpModel         : --- 0\n"
    "dJumpPoint         : --- -1.000000\n"
    "Random Seed        : --- 1.000000\n"
    "lNEnd              : --- 0\n"
    "lNBetwn            : --- 0\n"
    "lNMidpt            : --- 0\n"
    "Logfile name & path: --- \n"
    "AutoCorrelation    : --- 0 , Phi = 0.000000\n"
    "cvTauPredefined    : --- Number of taus = 0\n"
    "                   : --- \n"
    "bUseTauPredefined  : --- false\n"
    "\n"
    "strResamplingMethod: --- Simulating\n"
    "strQuantileType: --- ZValue\n"
    "mystrOmegaType: --- ordered\n"
    "lTrueNumClusters   : --- -1\n"
    "bTestingAfterParallelCal   : --- false\n"
    "lBMBICMethod       : --- 0\n"
    "dShiftX            : --- 0.000000\n"
    "\n"
    "MADWD            : --- false\n"
    "Min PPD            : --- 0.000000\n"
    "\n";

// Plain substring search. The parts passed in end with a line break, so a value is compared up to
// its end: "--- 1\n" does not match a line ending in "--- 10".
bool contains(const BmString& text, const char* part)
{
    return std::strstr(text.GetCString(), part) != nullptr;
}

}  // namespace

TEST(BendMkActionOptions, DefaultPrintoutIsTheGoldenText)
{
    EXPECT_STREQ(kDefaultPrintout, BendMkActionOptions().PrintOptions().GetCString());
}

TEST(BendMkActionOptions, PrintoutLinesFollowTheSettings)
{
    struct Case {
        const char* name;
        std::function<void(BendMkActionOptions&)> set;
        const char* line;
    };
    // Each case gives the change to make and the text it must produce. Codes without a name of
    // their own print as Unknown, here search method 7 and model type 0. Where a case expects two
    // lines, they must also follow each other directly in the printout.
    const Case cases[] = {
        {"Hudson", [](BendMkActionOptions& o) { o.lSearchMethod = 1; }, "Search Method      : --- Hudson Method\n"},
        {"spline", [](BendMkActionOptions& o) { o.lSearchMethod = 2; }, "Search Method      : --- Cubic Spline\n"},
        {"other search", [](BendMkActionOptions& o) { o.lSearchMethod = 7; }, "Search Method      : --- Unknown\n"},
        {"BIC on", [](BendMkActionOptions& o) { o.bUseBIC = true; }, "BIC Option         : --- Yes\n"},
        {"identical", [](BendMkActionOptions& o) { o.lIndicatorModelType = 1; }, "Model Type         : --- Identical\n"},
        {"one series", [](BendMkActionOptions& o) { o.lIndicatorModelType = 0; }, "Model Type         : --- Unknown\n"},
        {"linear", [](BendMkActionOptions& o) { o.lIndicatorLogModel = 0; }, "Log model?         : --- y=x+e\n"},
        {"phi", [](BendMkActionOptions& o) { o.lAutoCorrelation = 2; o.dPhi = 0.25; },
         "AutoCorrelation    : --- 2 , Phi = 0.250000\n"},
        {"taus",
         [](BendMkActionOptions& o) {
             // The size must be set before the values, which are indexed from 1. Each tau is
             // printed with a comma and a blank after it, the last one too.
             o.cvTauPredefined.ReSize(2);
             o.cvTauPredefined(1) = 2.5;
             o.cvTauPredefined(2) = 7.0;
         },
         "cvTauPredefined    : --- Number of taus = 2\n                   : --- Tau(1)=2.500000, Tau(2)=7.000000, \n"},
        {"log file", [](BendMkActionOptions& o) { o.strLogFile = "/tmp/grid.log"; },
         "Logfile name & path: --- /tmp/grid.log\n"},
        {"counts", [](BendMkActionOptions& o) { o.lMaxBMNum = 3; o.lMinBMNum = 1; },
         "Max Number of BMs  : --- 3\nMin Number of BMs  : --- 1\n"},
        {"MADWD", [](BendMkActionOptions& o) { o.bUseMADWD = true; o.dMinPPD = 0.5; },
         "MADWD            : --- true\nMin PPD            : --- 0.500000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New options for each case, so that a setting from one case cannot carry over into the
        // next.
        BendMkActionOptions o;
        c.set(o);
        // On failure the whole printout is shown, since the search itself says only that the text
        // was not found.
        EXPECT_TRUE(contains(o.PrintOptions(), c.line)) << o.PrintOptions().GetCString();
    }
}

TEST(BendMkActionOptions, ReleaseKeepsLevelsCountsAndIndicators)
{
    BendMkActionOptions o;
    // The values from here on differ from the defaults, so a field that release resets can be told
    // from one it keeps: lNumPerm is 0 by default, dBMSigLevel 0.05 and lJumpModel 0.
    o.lNumPerm = 500;
    o.dAlpha = 0.1;
    o.dBMSigLevel = 0.01;
    o.lMaxBMNum = 4;
    o.lMinBMNum = 1;
    o.lIndicatorModelType = 1;
    o.lJumpModel = 1;
    o.lBMBICMethod = 3;
    o.dShiftX = 5.0;
    o.strLogFile = "log.txt";
    o.bTestingAfterParallelCal = true;
    o.cvTauPredefined.ReSize(2);
    o.mExtraRows.ReSize(2, 2);
    o.mBlockDesign.ReSize(3, 1);
    // Splits the fields in two: the first seven checked below keep their values, the others go to
    // zero, false or empty.
    o._delete_Pointer();

    EXPECT_EQ(500, o.lNumPerm);
    EXPECT_EQ(0.1, o.dAlpha);
    EXPECT_EQ(0.01, o.dBMSigLevel);
    EXPECT_EQ(4, o.lMaxBMNum);
    EXPECT_EQ(1, o.lMinBMNum);
    EXPECT_EQ(1, o.lIndicatorModelType);
    EXPECT_EQ(1, o.lJumpModel);
    // Unlike lMaxBMNum and lMinBMNum, this goes back from 3 to 0, and dShiftX from 5 to 0.
    EXPECT_EQ(0, o.lBMBICMethod);
    EXPECT_EQ(0.0, o.dShiftX);
    EXPECT_TRUE(o.strLogFile.GetIsEmpty());
    EXPECT_FALSE(o.bTestingAfterParallelCal);
    // Release leaves this and the next two strings empty instead of restoring the defaults
    // "Simulating", "ZValue" and "ordered", so a released object does not print like a new one.
    EXPECT_TRUE(o.strResamplingMethod.GetIsEmpty());
    EXPECT_TRUE(o.strQuantileType.GetIsEmpty());
    EXPECT_TRUE(o.mystrOmegaType.GetIsEmpty());
    EXPECT_EQ(0, o.cvTauPredefined.Nrows());
    EXPECT_EQ(0, o.mExtraRows.Nrows());
    EXPECT_EQ(0, o.mExtraRows.Ncols());
    EXPECT_EQ(0, o.mBlockDesign.Nrows());
}

TEST(BendMkActionOptions, CopySurvivesReleaseOfTheSource)
{
    BendMkActionOptions source;
    source.strResamplingMethod = "SimulatingEmpiricalCDF";
    source.strLogFile = "a.log";
    source.cvTauPredefined.ReSize(1);
    source.cvTauPredefined(1) = 3.5;
    source.mBlockDesign.ReSize(2, 2);
    // Only this cell gets a value, and it is the only one compared later.
    source.mBlockDesign(2, 1) = 7.0;
    source.dJumpPoint = 4.0;
    BendMkActionOptions copy;
    // Assignment and copy construction are separate code paths, so both are taken from the same
    // filled source.
    copy = source;
    BendMkActionOptions constructed(source);
    // Comes after both copies: a string or matrix still shared with the source would now be empty
    // in them.
    source._delete_Pointer();
    source.mBlockDesign.ReSize(0, 0);

    for (const BendMkActionOptions* o : {&copy, &constructed}) {
        EXPECT_EQ(BmString("SimulatingEmpiricalCDF"), o->strResamplingMethod);
        EXPECT_EQ(BmString("a.log"), o->strLogFile);
        // Stops the test if the vector is empty, because the next line reads element 1.
        ASSERT_EQ(1, o->cvTauPredefined.Nrows());
        EXPECT_EQ(3.5, o->cvTauPredefined(1));
        EXPECT_EQ(7.0, o->mBlockDesign(2, 1));
        EXPECT_EQ(4.0, o->dJumpPoint);
    }

    // Assigning 0 drops what was copied: dJumpPoint goes from 4 back to -1 and strResamplingMethod
    // from "SimulatingEmpiricalCDF" back to "Simulating", as the default text requires.
    copy = 0;
    EXPECT_STREQ(kDefaultPrintout, copy.PrintOptions().GetCString());
}
