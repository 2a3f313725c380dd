// Whole runs through the engine: several by-groups of real sessions into output files, in by-group order on any number of threads.
#include "run/bmCalculationHandler.h"

#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "foundation/BmFormat.h"
#include "engine/bmCalculator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <iomanip>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using S = bmSession;

class TempDir {
public:
    TempDir()
    {
        char sTemplate[] = "/tmp/bmrunsXXXXXX";
        const char* p = ::mkdtemp(sTemplate);
        if (p == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = p;
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_path + "/" + name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            gzFile f = gzopen(path.c_str(), "wb");
            gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
            gzclose(f);
        } else {
            std::ofstream(path, std::ios::binary) << text;
        }
        return path;
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr int kYears = 12;
constexpr int kGroups = 4;
constexpr double kPerN = 100000.0;

// The value of by-group g (1-based) in year 2000 + t: a bend after 2005, a
// fixed wiggle, distinct per group so that every stored cohort shows where it
// came from. Counts are whole numbers.
double valueOf(int g, int t)
{
    const double slope = t < 6 ? 0.05 * g : -0.04 * g;
    const double level = t < 6 ? 0.05 * g * t : 0.05 * g * 6 + slope * (t - 6);
    return std::round(100.0 * g * std::exp(level) + 3.0 * std::sin(1.3 * t + g));
}
double populationOf(int g, int t) { return 50000.0 + 1000.0 * g + 10.0 * t; }
double seOf(int t) { return 1.0 + 0.1 * t; }

enum class Kind { LogLinearSE, PoissonCounts };

// grp,year,value,second: value is a rate with its standard error (second) or a
// count with its population (second). By-group 2 is faulty: a standard error
// or a population of 0 in its last year.
std::string dataText(Kind kind, int nGroups = kGroups)
{
    std::string s = "grp,year,value,second\n";
    for (int g = 1; g <= nGroups; ++g)
        for (int t = 0; t < kYears; ++t) {
            double second = kind == Kind::LogLinearSE ? seOf(t) : populationOf(g, t);
            if (g == 2 && t == kYears - 1) second = 0.0;
            s += BmFormatText("%d,%d,%.17g,%.17g\n", g, 2000 + t, valueOf(g, t), second);
        }
    return s;
}

void baseSession(bmSession& s, const std::string& file, int nGroups = kGroups)
{
    s.SetString(S::STR_DATA_FILE, file.c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 1);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::GRID_POINTS_BETWEEN, 0);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetInt(S::NUM_PERMUTATIONS, 19);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetInt(S::RATES_PER_N, static_cast<int32_t>(kPerN));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    BmFormat groups;
    groups.SetDataType('I');
    for (int g = 1; g <= nGroups; ++g)
        groups.AddLine(std::to_string(g).c_str(), ("Group " + std::to_string(g)).c_str(), -1);
    s.GetVar(0)->SetFormat(&groups);
    s.AddByVar(*s.GetVar(0));
    s.ClearCohortNumObservations();
    for (int g = 0; g < nGroups; ++g) s.AddCohortNumObservations(kYears);
}

void configure(bmSession& s, Kind kind)
{
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    if (kind == Kind::LogLinearSE) {
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
        s.SetBool(S::LOG_LINEAR, true);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
        s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    } else {
        s.SetInt(S::HETER_ERRORS, S::HETER_POISSON);
        s.SetBool(S::LOG_LINEAR, false);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_COUNT);
        s.SetBMVarPosition(S::VAR_POPULATION, 4);
    }
}

struct RunResult {
    bool bReturned = false;
    uint32_t lRunId = 0;
    std::string sBytes;
};

RunResult runOnce(const bmSession& session, const std::string& out, int16_t nThreads,
            std::shared_ptr<bmCohortFitter> pFitter = nullptr, bmMultiProgressTracker* pTracker = nullptr)
{
    bmSession s(session);
    s.SetNumCores(nThreads);
    bmCalculationHandler h(&s);
    h.Verify(true);
    bmMultiProgressTracker own;
    bmMultiProgressTracker& tracker = pTracker != nullptr ? *pTracker : own;
    tracker.SetNumOfCohorts(static_cast<int32_t>(h.GetNumCohorts()));
    if (pFitter) h.SetCohortFitter(pFitter);
    h.SetClock([] { return 1700000000.0; });
    h.SetHardwareConcurrency(8);
    RunResult r;
    r.bReturned = h.ExecuteThreaded(out.c_str(), &tracker);
    r.lRunId = h.GetRunId();
    r.sBytes = bytes(out);
    return r;
}

void expectRelative(double expected, double computed, double tol)
{
    EXPECT_LE(std::fabs(computed - expected), tol * std::max(1.0, std::fabs(expected)))
        << std::setprecision(17) << "expected " << expected << " computed " << computed;
}

// The observed column of model 0's graph is the by-group's own data.
void expectCohortData(const bmCalcData& r, int g, Kind kind, int nRows)
{
    ASSERT_GE(r.GetNumModels(), 1);
    const Matrix& graph = r.GetModel(0).GetGraphMatrix();
    ASSERT_EQ(graph.Nrows(), nRows);
    for (int t = 0; t < nRows; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(graph(t + 1, 1), 2000.0 + t);
        const double v = valueOf(g, t);
        expectRelative(kind == Kind::LogLinearSE ? v : v / populationOf(g, t) * kPerN, graph(t + 1, 2), 1e-12);
    }
}

TEST(bmRunSession, EngineRunsInByGroupOrderGiveIdenticalFilesOnOneTwoAndEightThreads)
{
    TempDir dir;
    struct Case {
        const char* sName;
        const char* sFile;
        Kind kind;
        int32_t iMethod;
        const char* sFault;
    } cases[] = {
        {"log-linear with standard errors, plain", "se.csv", Kind::LogLinearSE, S::METHOD_GRID_SEARCH,
         "weight variable <= 0"},
        {"log-linear with standard errors, gzip", "se.csv.gz", Kind::LogLinearSE, S::METHOD_GRID_SEARCH,
         "weight variable <= 0"},
        {"Poisson counts with population", "counts.csv", Kind::PoissonCounts, S::METHOD_GRID_SEARCH, "<= 0"},
        {"Hudson's method", "hudson.csv", Kind::LogLinearSE, S::METHOD_HUDSON, "weight variable <= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        bmSession s;
        baseSession(s, dir.Write(c.sFile, dataText(c.kind)));
        configure(s, c.kind);
        s.SetInt(S::FIT_METHOD, c.iMethod);
        std::string first;
        for (int16_t nThreads : {1, 2, 8}) {
            SCOPED_TRACE(nThreads);
            const std::string out = dir.Path(std::string(c.sFile) + std::to_string(nThreads) + ".bmo");
            const RunResult r = runOnce(s, out, nThreads);
            EXPECT_TRUE(r.bReturned);
            EXPECT_EQ(ResultRegistry::Instance().CountRun(r.lRunId), 0);
            if (first.empty()) first = r.sBytes;
            else EXPECT_TRUE(r.sBytes == first) << "the files of 1 and " << nThreads << " threads differ";
        }
        bmCalcHandler reader(dir.Path(std::string(c.sFile) + "1.bmo").c_str(), nullptr);
        ASSERT_EQ(reader.GetNumBaseCohorts(), kGroups);
        for (int g = 1; g <= kGroups; ++g) {
            SCOPED_TRACE(g);
            bmCalcData r;
            reader.GetCohortCalcData(g - 1, &r);
            const BmVector<BmString> label = r.GetCohortLabel();
            ASSERT_GE(label.GetNumElements(), 1u);
            EXPECT_STREQ(label.GetElement(label.GetNumElements() - 1).GetCString(),
                         ("Group " + std::to_string(g)).c_str());
            if (g == 2) {
                EXPECT_FALSE(r.GetIsThisAGoodCohort());
                EXPECT_NE(std::string(r.GetCohortBadDescriptionUnmarked()).find(c.sFault), std::string::npos)
                    << r.GetCohortBadDescriptionUnmarked();
                continue;
            }
            EXPECT_TRUE(r.GetIsThisAGoodCohort()) << r.GetCohortBadDescriptionUnmarked();
            EXPECT_GE(r.GetBestFit(), 0);
            EXPECT_LE(r.GetBestFit(), 1);
            expectCohortData(r, g, c.kind, kYears);
        }
    }
}

} // namespace
