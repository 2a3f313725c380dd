// One cohort from a fixture data file: loaded, fitted, written into an output file and read back by the reader and the dump tool.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "tests/support/BmTestSupport.h"
#include "foundation/BmIO_File.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"

#include "tests/results/tools/bmoDump.h"

namespace {

using TempFolder = bm_test::TempDir;

struct Observation {
    double year, rate, se;
};

// The small test loader: a comma-separated file with the header "year,rate,se".
std::vector<Observation> LoadCohort(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (line != "year,rate,se") throw std::runtime_error("unexpected header in " + path + ": " + line);
    std::vector<Observation> rows;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        Observation o{};
        char c1 = 0, c2 = 0;
        fields >> o.year >> c1 >> o.rate >> c2 >> o.se;
        if (!fields || c1 != ',' || c2 != ',') throw std::runtime_error("bad line in " + path + ": " + line);
        rows.push_back(o);
    }
    return rows;
}

using bm_test::ReadAll;

std::string BlockBytes(const std::string& path, const bmCalcData& d)
{
    {
        BmIO_File f;
        f.Open(path.c_str(), BmIO_File::ModeWrite);
        d.Write(&f);
        f.Close();
    }
    return ReadAll(path);
}

// The fixture cohort fitted on the log scale with its standard errors; the session
// points at a tab-separated copy of the data (year, rate, standard error).
struct FixtureFit {
    TempFolder dir;
    bmSession session;
    bmCalcData fitted;
};

void FitFixtureCohort(FixtureFit& f, const std::function<void(bmSession&)>& configure = {})
{
    const std::vector<Observation> rows = LoadCohort(std::string(BM_TEST_DATA_DIR) + "/cohort_two_bendmarks.csv");
    ASSERT_EQ(30u, rows.size());
    const int32_t n = static_cast<int32_t>(rows.size());
    {
        std::ofstream data(f.dir.File("cohort.txt"));
        data.imbue(std::locale::classic());
        data.precision(17);
        for (const Observation& o : rows) data << o.year << '\t' << o.rate << '\t' << o.se << '\n';
    }
    bmSession& session = f.session;
    session.SetString(bmSession::STR_DATA_FILE, f.dir.File("cohort.txt").c_str());
    session.CreateVariblesFromDataFile();
    session.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    session.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
    session.SetBMVarPosition(bmSession::VAR_STD_ERROR, 3);
    session.SetBool(bmSession::LOG_LINEAR, true);
    session.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    session.SetInt(bmSession::MIN_BENDMARKS, 0);
    session.SetInt(bmSession::MAX_BENDMARKS, 3);
    session.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
    session.SetInt(bmSession::AAPC_CI_METHOD, 0);
    if (configure) configure(session);
    session.AddCohortNumObservations(n);

    // Log-rates with the weights of the log-linear standard-error model: var(log r) = (se / r)^2.
    Matrix X(n, 2), Y(n, 1), SE(n, 1);
    ColumnVector w(n);
    for (int32_t i = 1; i <= n; ++i) {
        const Observation& o = rows[static_cast<size_t>(i - 1)];
        X(i, 1) = 1.0;
        X(i, 2) = o.year;
        Y(i, 1) = std::log(o.rate);
        SE(i, 1) = o.se;
        w(i) = (o.rate * o.rate) / (o.se * o.se);
    }
    bmCalculator calc(&session);
    calc.SetObservations(X, Y, w, SE);
    calc.SetMatrices(n);
    calc.LoadCalcMembers(nullptr, 0);
    calc.SelMod(&f.fitted, nullptr, 0, 0, nullptr);
    ASSERT_TRUE(f.fitted.GetIsThisAGoodCohort()) << f.fitted.GetCohortBadDescription();
}

}  // namespace

TEST(CohortToOutputFile, FittedCohortIsWrittenAndReadBack)
{
    FixtureFit f;
    FitFixtureCohort(f);
    if (HasFatalFailure()) return;
    const bmSession& session = f.session;
    const bmCalcData& fitted = f.fitted;
    const TempFolder& dir = f.dir;
    // The series rises to 1998, falls to 2009 and rises again.
    ASSERT_EQ(2, fitted.GetBestFit());
    ASSERT_EQ(4, fitted.GetNumModels());
    const bmTable& best = fitted.GetModel(fitted.GetBestFitModelIndex());
    ASSERT_EQ(2, best.GetNumBendmarks());
    EXPECT_EQ(1998.0, best.GetBendmark(0).GetValue());
    EXPECT_EQ(2009.0, best.GetBendmark(1).GetValue());

    // A run of one cohort without by-variables: one offset slot.
    const std::string path = dir.File("cohort.bmo");
    {
        bmCalcHandler writer(&session);
        bmCombos combos(0);
        BmVector<bool> flags;
        flags.AddElement(true);
        BmVector<BmString> labels;
        labels.AddElement(BmString());
        writer.SetValidCohorts(flags, labels);
        writer.SetupComparisonVector(0, &combos, false);
        writer.SetCombos(&combos);
        writer.SetOutFile(path.c_str());
        writer.WriteSession();
        writer.WriteCombos();
        writer.WriteCohortCalcData(&fitted);
        writer.WriteOffsets();
        writer.WriteNumericData();
        writer.CloseOutFile();
    }

    bmCalcHandler reader(path.c_str(), nullptr);
    ASSERT_EQ(1, reader.GetNumCalcData());
    bmCalcData back;
    reader.GetCohortCalcData(0, &back);
    EXPECT_EQ(fitted.GetBestFit(), back.GetBestFit());
    ASSERT_EQ(fitted.GetNumModels(), back.GetNumModels());
    // The stored block is the fitted record's block, byte for byte.
    EXPECT_EQ(BlockBytes(dir.File("a"), fitted), BlockBytes(dir.File("b"), back));

    const std::string dump = BmoDumpFile(path.c_str());
    for (const char* line : {"combinations 0, comparisons 0", "cohort 0\n", "bestFit=2", "    model 2: bendmarks=2",
                             "      bendmark 1998 ", "      bendmark 2009 "}) {
        EXPECT_NE(std::string::npos, dump.find(line)) << line << "\n" << dump.substr(0, 3000);
    }
}

TEST(CohortToOutputFile, EmpiricalQuantileSeedFollowsTheCohortNumber)
{
    // Intervals by empirical quantiles with few resamples, so that the seed shows in the limits.
    FixtureFit f;
    FitFixtureCohort(f, [](bmSession& s) {
        s.SetInt(bmSession::AAPC_CI_METHOD, 3);
        s.SetInt(bmSession::NUM_RESAMPLES, 200);
    });
    if (HasFatalFailure()) return;
    const bmTable& best = f.fitted.GetModel(f.fitted.GetBestFitModelIndex());
    // Seed kind 1 with seed 10000 for cohort 3 is (3 + 1) 10000 + 3 = 40003, the same as a
    // fixed seed of 40003; a fixed seed of 40004 gives other limits.
    auto limits = [&](int kind, int seed) {
        bmSession s(f.session);
        s.SetInt(bmSession::EMPQ_SEED_TYPE, kind);
        s.SetInt(bmSession::EMPQ_SEED, seed);
        bmTable t(best);
        t.AddAAPC(1995.0, 2015.0, 0.0, 0.0, 0.0, false, 0.0, 0.0);
        const int i = t.GetNumAAPCs() - 1;
        t.GetAAPCToChange(i).SetRangeSet(true);
        OneDimensionArray<BaseBMRegModel_ModelOutput> outputs;
        t.CalculateAAPC(i, 0.05, 0.05, 0.05, 0.05, 0.05, &s, 3, 0, 3, outputs, nullptr);
        const bmEstValue& v = t.GetAAPC(i).GetAAPC();
        EXPECT_TRUE(v.HasValidCI());
        return std::vector<double>{v.GetValue(), v.GetLower(), v.GetUpper()};
    };
    const std::vector<double> byCohort = limits(1, 10000);
    EXPECT_EQ(limits(0, 40003), byCohort);
    EXPECT_NE(limits(0, 40004), byCohort);
}
