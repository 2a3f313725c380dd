// Writes (or checks) the session files of the bundled samples from their data files, so that they can be regenerated.
//
//   app_sample_sessions <samples folder>           checks every session against its file and verifies it,
//                                                  and that the age-adjusted session's rates are the published ones
//   app_sample_sessions <samples folder> --write   writes the session files
//   app_sample_sessions <samples folder> --run     also runs each session into a temporary output file
//
// A session names its data file without a folder: opened from wherever the samples were
// copied, the session folder holds the data.
#include "foundation/BmException.h"
#include "foundation/BmString.h"
#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "results/bmCalcHandler.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using S = bmSession;

enum class Kind { RatesWithStdErrors, CrudeRate, AgeAdjustedRate, Jump };

struct Sample {
    const char* sSession;  // relative to the samples folder
    const char* sData;     // beside the session
    Kind kind;
    int iJumpLastOldYear;  // the last year of the old coding (jump sessions)
};

const Sample kSamples[] = {
    {"Sample.Session.bms", "Sample.Data.txt", Kind::RatesWithStdErrors, 0},
    {"Sample.Crude.Rate.Calculation.Session.bms", "Sample.Crude.Rate.Calculation.Data.txt", Kind::CrudeRate, 0},
    {"Sample.Age.Adjusted.Rate.Calculation.Session.bms", "Sample.Age.Adjusted.Rate.Calculation.Data.txt",
     Kind::AgeAdjustedRate, 0},
    {"Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt", Kind::Jump, 1999},
    {"scotland-cancer-incidence/incidence_rates.bms", "incidence_rates.txt", Kind::RatesWithStdErrors, 0},
    {"scotland-cancer-incidence/incidence_agegroups.bms", "incidence_agegroups.txt", Kind::AgeAdjustedRate, 0},
    {"scotland-mortality-coding-changes/dementia_icd10_from_2000.bms", "dementia_icd10_from_2000.txt", Kind::Jump,
     1999},
    {"scotland-mortality-coding-changes/accidents_suicide_definition_2011.bms", "accidents_suicide_definition_2011.txt",
     Kind::Jump, 2010},
};

std::string folderOf(const std::string& path)
{
    const size_t at = path.rfind('/');
    return at == std::string::npos ? std::string(".") : path.substr(0, at);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The years of each cohort of an age-group file (the by-variables in columns 1 and 2, the
// year in column 3): one observation per year, whatever the number of age groups.
std::vector<int> yearsPerCohort(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the header line
    std::vector<int> years;
    std::string key, year;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        const size_t c = line.find('\t', b + 1);
        const std::string k = line.substr(0, b);
        const std::string y = line.substr(b + 1, c - b - 1);
        if (years.empty() || k != key) {
            years.push_back(0);
            key = k;
            year.clear();
        }
        if (y != year) ++years.back();
        year = y;
    }
    return years;
}

// The first year of the data file (its third column) after the given one: the first
// observation of the new coding.
int nextYearAfter(const std::string& path, int iYear)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the header line
    int iNext = iYear;
    while (std::getline(in, line)) {
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        const int y = std::atoi(line.c_str() + b + 1);
        if (y > iYear && (iNext == iYear || y < iNext)) iNext = y;
    }
    return iNext;
}

// The observations of each cohort, counted from the data file as the session window does
// when it verifies a session. The session model's scan for age groups counts their lines
// (19 a year here), which is not the number of observations the run fits.
void countObservations(bmSession& s, Kind kind)
{
    if (kind == Kind::AgeAdjustedRate) {
        BmString sData;
        s.GetString(S::STR_DATA_FILE, &sData);
        s.ClearCohortNumObservations();
        for (int n : yearsPerCohort(sData.GetCString())) s.AddCohortNumObservations(n);
        return;
    }
    bool bVarying = false;
    s.DetermineMaximumObservations(&bVarying);
}

bmSession build(const std::string& folder, const Sample& sample)
{
    const std::string data = folder + "/" + sample.sData;
    bmSession s;
    s.SetString(S::STR_DATA_FILE, data.c_str());
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    // The samples' data files write a decimal point: the bundled sessions say so whatever the
    // locale of the machine that regenerates or checks them.
    s.SetInt(S::DECIMAL_SEPARATOR, 0);
    s.SetInt(S::THOUSANDS_SEPARATOR, 1);
    s.SetString(S::STR_INTERVAL_NAME, "Annual");
    s.SetInt(S::INTERVAL_TYPE, S::INTERVAL_ANNUAL);
    // Site (or Cause) and Sex give the by-groups, Year is the independent variable.
    s.AddByVar(*s.GetVar(0));
    s.AddByVar(*s.GetVar(1));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 3);
    s.SetInt(S::MIN_BENDMARKS, 0);
    // 25 to 29 years: three bendmarks leave enough points between them.
    s.SetInt(S::MAX_BENDMARKS, 3);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetBool(S::LOG_LINEAR, true);
    switch (sample.kind) {
    case Kind::RatesWithStdErrors:
    case Kind::Jump:
        s.SetBool(S::DEP_VAR_CALCULATED, false);
        s.SetInt(S::DEP_VAR_TYPE, sample.kind == Kind::Jump ? S::DEP_OTHER : S::DEP_AGE_ADJUSTED_RATE);
        // The session window gives the response both roles: a provided rate is read from
        // the rate selection (role 7), a provided "Other" from the count selection (role 5).
        s.SetBMVarPosition(sample.kind == Kind::Jump ? S::VAR_COUNT : S::VAR_RATE_PROPORTION, 4);
        s.SetBMVarPosition(S::VAR_RESPONSE, 4);
        s.SetBMVarPosition(S::VAR_STD_ERROR, 5);
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
        break;
    case Kind::CrudeRate:
        s.SetBool(S::DEP_VAR_CALCULATED, true);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
        s.SetBMVarPosition(S::VAR_COUNT, 4);
        s.SetBMVarPosition(S::VAR_RESPONSE, 4);  // the session window gives the count both roles
        s.SetBMVarPosition(S::VAR_POPULATION, 5);
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);  // computed from the counts and populations
        s.SetInt(S::RATES_PER_N, 100000);
        break;
    case Kind::AgeAdjustedRate:
        s.SetBool(S::DEP_VAR_CALCULATED, true);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
        s.SetBMVarPosition(S::VAR_ADJUSTMENT, 4);
        s.SetBMVarPosition(S::VAR_COUNT, 5);
        s.SetBMVarPosition(S::VAR_RESPONSE, 5);
        s.SetBMVarPosition(S::VAR_POPULATION, 6);
        s.SetBMVarPosition(S::VAR_STD_POPULATION, 7);
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);  // computed from the counts and populations
        s.SetInt(S::RATES_PER_N, 100000);
        break;
    }
    if (sample.kind == Kind::Jump) {
        s.SetInt(S::JUMP_COMP_TYPE, S::JUMP_MODEL);
        // As the session window stores it for a coding change after the last old year:
        // halfway between that year and the first year of the new coding (1999.5).
        const double dOld = sample.iJumpLastOldYear;
        const double dNew = nextYearAfter(data, sample.iJumpLastOldYear);
        s.SetDouble(S::JUMP_LOCATION, dOld + (dNew - dOld) / 2);
    }
    countObservations(s, sample.kind);
    return s;
}

}  // namespace

// The session file run beside its data into a temporary output file: each cohort's
// observed values (column 2 of model 0's graph matrix).
std::vector<std::vector<double>> observedValues(const std::string& root, const Sample& sample)
{
    const std::string path = root + "/" + sample.sSession;
    bmSession s(path.c_str());
    s.SetString(S::STR_DATA_FILE, (folderOf(path) + "/" + sample.sData).c_str());
    countObservations(s, sample.kind);
    bmCalculationHandler h(&s);
    if (!h.Verify(true)) BmException::Generatef("%s does not verify.", "SampleSessions", path.c_str());
    bmMultiProgressTracker tracker;
    tracker.SetNumOfCohorts(static_cast<int32_t>(h.GetNumCohorts()));
    const std::string out = path + ".compare.bmo";
    h.ExecuteThreaded(out.c_str(), &tracker);
    std::vector<std::vector<double>> values;
    {
        bmCalcHandler result(out.c_str(), nullptr);
        for (int i = 0; i < result.GetNumBaseCohorts(); ++i) {
            const bmCalcData* p = result.GetCohortCalcData(i);
            values.emplace_back();
            if (p == nullptr || !p->GetIsThisAGoodCohort() || p->GetNumModels() == 0) continue;
            const Matrix& graph = p->GetModel(0).GetGraphMatrix();
            for (int r = 1; r <= graph.Nrows(); ++r) values.back().push_back(graph(r, 2));
        }
    }
    std::remove(out.c_str());
    return values;
}

// The rates the age-adjusted session computes from the counts, populations and weights
// equal the published rates of the rates session (printed with six decimals).
int compareAgeAdjustedWithPublished(const std::string& root)
{
    const auto adjusted = observedValues(root, kSamples[2]);
    const auto published = observedValues(root, kSamples[0]);
    int iFailures = 0;
    if (adjusted.size() != 16 || published.size() != 16) {
        std::printf("the age-adjusted and published sessions give %zu and %zu cohorts, not 16\n", adjusted.size(),
                    published.size());
        return 1;
    }
    for (size_t c = 0; c < adjusted.size(); ++c) {
        if (adjusted[c].size() != 25 || published[c].size() != 25) {
            std::printf("cohort %zu: %zu and %zu years, not 25\n", c + 1, adjusted[c].size(), published[c].size());
            ++iFailures;
            continue;
        }
        for (size_t t = 0; t < 25; ++t) {
            const double a = adjusted[c][t], b = published[c][t];
            if (std::fabs(a - b) > 5e-7 * std::fabs(b) + 5e-7) {
                std::printf("cohort %zu year %zu: computed %.17g, published %.17g\n", c + 1, t + 1, a, b);
                ++iFailures;
            }
        }
    }
    return iFailures;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <samples folder> [--write]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const bool bWrite = argc > 2 && std::string(argv[2]) == "--write";
    const bool bRun = argc > 2 && std::string(argv[2]) == "--run";
    int iFailures = 0;
    for (const Sample& sample : kSamples) {
        const std::string path = root + "/" + sample.sSession;
        try {
            bmSession s = build(folderOf(path), sample);
            // The run's verification on the session as built, over its data file.
            {
                bmSession check(s);
                bmCalculationHandler h(&check);
                if (!h.Verify(true))
                    BmException::Generatef("The sample session %s does not verify.", "SampleSessions", path.c_str());
                if (bRun && std::getenv("BM_SAMPLE_DEBUG") != nullptr && check.GetNumCohortNumObservations() > 0)
                    std::printf("  verified: %d cohorts of observations, the first %d\n",
                                check.GetNumCohortNumObservations(), check.GetNumObservationsThisCohort(0));
                if (bRun && std::getenv("BM_SAMPLE_DEBUG") != nullptr) {
                    bmReadData::bmCohortErrorList errors;
                    h.GetCohortErrorList(errors);
                    for (uint32_t i = 0; i < errors.GetNumElements() && i < 2; ++i)
                        for (uint32_t j = 0; j < errors.GetElement(i).GetNumElements(); ++j)
                            std::printf("  error %u: %s\n", i, errors.GetElement(i).GetElement(j).GetCString());
                    h.GetGeneralErrorList(errors);
                    for (uint32_t i = 0; i < errors.GetNumElements() && i < 2; ++i)
                        for (uint32_t j = 0; j < errors.GetElement(i).GetNumElements(); ++j)
                            std::printf("  general %u: %s\n", i, errors.GetElement(i).GetElement(j).GetCString());
                }
                if (bRun) {
                    bmMultiProgressTracker tracker;
                    tracker.SetNumOfCohorts(static_cast<int32_t>(h.GetNumCohorts()));
                    const std::string out = path + ".run.bmo";
                    const auto t0 = std::chrono::steady_clock::now();
                    const bool bDone = h.ExecuteThreaded(out.c_str(), &tracker);
                    const double dSeconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    int nBad = 0, nBest = 0;
                    {
                        bmCalcHandler result(out.c_str(), nullptr);
                        nBad = result.GetNumBadCohorts();
                        for (int i = 0; i < result.GetNumBaseCohorts(); ++i) {
                            const bmCalcData* p = result.GetCohortCalcData(i);
                            if (p != nullptr && p->GetIsThisAGoodCohort()) nBest += p->GetBestFit();
                            if (p != nullptr && i == 0 && std::getenv("BM_SAMPLE_DEBUG") != nullptr)
                                std::printf("  cohort 0: good %d (%s), %d models, %d graph rows, SSE %.6g\n", p->GetIsThisAGoodCohort() ? 1 : 0, p->GetCohortBadDescription(), p->GetNumModels(),
                                            p->GetNumModels() > 0 ? p->GetModel(0).GetGraphMatrix().Nrows() : 0,
                                            p->GetNumModels() > 0 ? p->GetModel(0).GetSSE() : 0.0);
                        }
                    }
                    std::printf("%s: %u cohorts (%d unusable, %d bendmarks in the selected models), run %s in %.1f s\n",
                                path.c_str(), h.GetNumCohorts(), nBad, nBest, bDone ? "completed" : "cancelled",
                                dSeconds);
                    std::remove(out.c_str());
                }
            }
            s.SetString(S::STR_DATA_FILE, sample.sData);
            // The file as written, opened again beside its data, verifies as well.
            if (!bWrite) {
                bmSession reread(path.c_str());
                reread.SetString(S::STR_DATA_FILE, (folderOf(path) + "/" + sample.sData).c_str());
                countObservations(reread, sample.kind);
                bmCalculationHandler h(&reread);
                if (!h.Verify(true))
                    BmException::Generatef("The sample session file %s does not verify.", "SampleSessions",
                                           path.c_str());
            }
            if (bWrite) {
                s.Write(path.c_str());
                std::printf("wrote %s\n", path.c_str());
                continue;
            }
            const std::string fresh = path + ".check";
            s.Write(fresh.c_str());
            const bool bSame = readAll(fresh) == readAll(path);
            std::remove(fresh.c_str());
            if (!bSame) {
                std::printf("%s differs from the session its generator writes\n", path.c_str());
                ++iFailures;
            }
        } catch (BmException& e) {
            std::printf("%s: %s\n", path.c_str(), e.what());
            ++iFailures;
        }
    }
    if (!bWrite) {
        try {
            iFailures += compareAgeAdjustedWithPublished(root);
        } catch (BmException& e) {
            std::printf("comparing the age-adjusted rates: %s\n", e.what());
            ++iFailures;
        }
    }
    return iFailures == 0 ? 0 : 1;
}
