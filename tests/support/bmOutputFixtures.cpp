// Output files with hand-picked results written through the output-file writer: one per fixture kind.
#include "tests/support/bmOutputFixtures.h"

#include "foundation/BmFormat.h"
#include "foundation/BmMatrix.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmAAPCRanges.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace bm_fixture {

namespace {

// Builds result files from made-up numbers instead of a calculation, so a test can work out by
// hand what a reader must find in them. MakeModel derives one model from the number of bendmarks,
// Cohort gathers such models into a result, and MakeSession supplies the matching settings.
// WriteFixture and WriteManyCohorts adapt these pieces and pass them to WriteOutput, which drives
// the writer in file order. Session, levels and cohorts are tied together by position and by code
// alone, so a change to one of them usually needs the same change in the others.
const char* const kNames[] = {"LogLinear", "MinOneVarying", "Linear", "StandardErrors", "ExcludedLast", "Unusable",
                              "Permutation", "BIC", "MBIC", "BIC3", "WBIC", "DataDependent", "MADWDFailure",
                              "Empirical", "Parallel", "Coincident", "Jump1", "Jump2", "Jump3", "Jump4", "Jump5",
                              "Jump6", "Delay", "JumpDelay", "Clustering", "ByVarsFormats", "ByVarsNoFormats",
                              "VarCovMatrix"};

BmVector<BmString> Parts(std::initializer_list<const char*> parts)
{
    BmVector<BmString> v;
    for (const char* p : parts) v.AddElement(p);
    return v;
}

// A cohort result with models kMin..kMax of nObs observations and the given best fit.
bmCalcData Cohort(int kMin, int kMax, int nObs, double seed, int best, BmVector<BmString> label)
{
    bmCalcData d;
    // Models are stored by position, not by number of bendmarks: with kMin 1, GetModel(2) is the
    // model with three bendmarks. The best fit below is a number of bendmarks.
    for (int k = kMin; k <= kMax; ++k) d.AddModel(MakeModel(k, nObs, seed));
    d.SetBestFit(static_cast<int16_t>(best));
    d.SetIsThisAGoodCohort(true);
    d.SetCohortLabel(label);
    d.SetPHI(0.0);
    d.SetSelectedModelSelTest(1);
    // Both criteria are recorded as agreeing with the best fit. A fixture in which they differ has
    // to set them again after this call.
    d.SetSelectedModelBICBestBMNum(static_cast<int16_t>(best));
    d.SetSelectedModelBIC3BestBMNum(static_cast<int16_t>(best));
    return d;
}

// A result without models. The reason given here is what WriteOutput later passes to the writer
// beside the false flag for this cohort.
bmCalcData Bad(const char* why, BmVector<BmString> label)
{
    bmCalcData d;
    d.SetIsThisAGoodCohort(false);
    d.SetCohortBadDescription(why);
    d.SetCohortLabel(label);
    return d;
}

// MADWD rows as the engine appends them.
template <size_t N>
void AddMADWDRows(bmCalcData& d, const double (&rows)[N][6])
{
    // Rows go in as listed, and the models' own pass flags are not touched: a caller with a
    // failing row must also call SetPassedMADWD(false) on that model.
    for (const auto& r : rows) {
        BmVector<double> v;
        for (double x : r) v.AddElement(x);
        d.AddMADWDResult(v);
    }
    d.SetMADWD(true);
}

// Three permutation F tests: 0 v 2 (p 0.0004, alpha 0.025: chooses 2), 0 v 1 (p 0.0002,
// alpha 0.0125: chooses 1), 1 v 2 (p 0.3, alpha 0.025: chooses 1).
void AddThreeTests(bmCalcData& d)
{
    struct T { int n, a; double p, alpha; int num, den, perms; };
    // The degrees of freedom fit ten observations and 2 + 2k parameters: 0 v 2 has 2 * 2 = 4 in
    // the numerator and 10 - 6 = 4 in the denominator, 0 v 1 has 2 and 10 - 4 = 6. Use it with
    // cohorts of ten observations, or these numbers no longer match the models.
    const T tests[] = {{0, 2, 0.0004, 0.025, 4, 4, 4499}, {0, 1, 0.0002, 0.0125, 2, 6, 4499}, {1, 2, 0.3, 0.025, 2, 4, 4499}};
    for (const T& t : tests) {
        bmFTest f(static_cast<int16_t>(t.n), static_cast<int16_t>(t.a));
        f.SetPermPVal(t.p);
        f.SetAlpha(t.alpha);
        f.SetStandardDegFdmNum(t.num);
        f.SetDegFdmDenom(t.den);
        f.SetNumPerm(t.perms);
        d.AddFTest(f);
    }
}

// The seed moves the jump value and its two limits together, so the interval keeps its width; the
// other values are fixed. With seed 0 the statistic is the value over its standard error, 0.5 /
// 0.125 = 4. The location has to equal the session's JUMP_LOCATION and the year that AddJumpRows
// looks for.
void SetJumpValues(bmTable& m, double seed)
{
    m.SetJumpLocation(2004.0);
    m.SetJumpValue(0.5 + seed);
    m.SetJumpSE(0.125);
    m.SetJumpLowerCI(0.25 + seed);
    m.SetJumpUpperCI(0.75 + seed);
    m.SetJumpStat(4.0);
    m.SetJumpPValue(0.0005);
    m.SetJumpIsSig(1.0);
    m.SetComparabilityRatio(1.25);
    m.SetComparabilitySE(1e-14);
    m.SetComparabilityLowerCI(1.1);
    m.SetComparabilityUpperCI(1.4);
    m.SetComparabilityStat(2.5);
    m.SetComparabilityPValue(0.02);
    m.SetComparabilityIsSig(1.0);
}

// A jump model's graph matrix lists the jump location twice, once for each side.
void AddJumpRows(bmTable& m)
{
    // g refers to the model's own matrix, so the new rows are collected apart and the matrix is
    // replaced at the very end. The row count is not known before the loop is through.
    const Matrix& g = m.GetGraphMatrix();
    std::vector<std::vector<double>> rows;
    for (int32_t r = 1; r <= g.Nrows(); ++r) {
        std::vector<double> row;
        for (int32_t c = 1; c <= g.Ncols(); ++c) row.push_back(g(r, c));
        rows.push_back(row);
        // The exact comparison works because the years are whole numbers held exactly in a double.
        // The added row follows the original one, has -9999.0 in place of an observed value and
        // lies 0.5 higher: with seed 0 the fitted value at 2004 is 14.25, then 14.75. It has four
        // values, so the matrix may have at most four columns.
        if (g(r, 1) == 2004.0) rows.push_back({2004.0, -9999.0, g(r, 3) + 0.5, g.Ncols() > 3 ? g(r, 4) : 0.0});
    }
    Matrix out(static_cast<int32_t>(rows.size()), g.Ncols());
    for (size_t r = 0; r < rows.size(); ++r)
        for (int32_t c = 1; c <= g.Ncols(); ++c) out(static_cast<int32_t>(r + 1), c) = rows[r][static_cast<size_t>(c - 1)];
    m.SetGraphMatrix(out);
}

}  // namespace

// The enumerator's value is the index, so kNames must list the names in the order of Kind. The
// name is also the file name of the fixture, which keeps the kinds apart within one folder.
const char* KindName(Kind kind) { return kNames[static_cast<int>(kind)]; }

std::vector<Kind> AllKinds()
{
    std::vector<Kind> v;
    // Relies on the enumerators running from 0 without gaps and on VarCovMatrix being the last
    // one; a kind added after it would be left out of every loop over the kinds.
    for (int i = 0; i <= static_cast<int>(Kind::VarCovMatrix); ++i) v.push_back(static_cast<Kind>(i));
    return v;
}

// Valid for k from 0 to 3, the numbers that have bendmark locations below, and for nObs above 2 +
// 2k, since the error variance divides by the difference. The seed lifts the observed and fitted
// values of the graph and nothing else: slopes, APCs, criteria and AAPCs are the same for each
// seed, so cohorts that must differ in those need changes afterwards.
bmTable MakeModel(int k, int nObs, double seed)
{
    bmTable m;
    std::vector<double> bms;
    if (k == 1) bms = {2004.5};
    if (k == 2) bms = {2003.0, 2006.5};
    if (k == 3) bms = {2002.0, 2004.0, 2006.0};
    for (double b : bms) m.AddBendmark(b, b - 1.0, b + 1.0, true);
    // Graph rows: the observations, with a bendmark row before the first observation past
    // a bendmark that lies between two observations.
    std::vector<std::vector<double>> rows;
    size_t next = 0;
    for (int i = 0; i < nObs; ++i) {
        const double x = 2000.0 + i;
        // With two bendmarks and ten observations, 2003 is passed at x = 2004 and adds no row,
        // because the observation of 2003 already stands there. 2006.5 is passed at x = 2007 and
        // gets its own row first, with the fitted value 10 + 6.5 + 0.25 = 16.75 for seed 0, so the
        // graph has eleven rows in rising order of x.
        while (next < bms.size() && x > bms[next]) {
            if (bms[next] != static_cast<int>(bms[next]))
                rows.push_back({bms[next], -9999.0, 10.0 + (bms[next] - 2000.0) + seed + 0.25, 0.5 + 0.01 * i});
            ++next;
        }
        rows.push_back({x, 10.0 + i + seed, 10.0 + i + seed + 0.25, 0.5 + 0.01 * i});
    }
    // Matrix counts rows and columns from 1 and the vectors from 0, hence the shifts by one in the
    // copy.
    Matrix g(static_cast<int32_t>(rows.size()), 4);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 4; ++c) g(static_cast<int32_t>(r + 1), c + 1) = rows[r][static_cast<size_t>(c)];
    m.SetGraphMatrix(g);
    const double last = 2000.0 + nObs - 1;
    // k bendmarks give k + 1 segments, and neighbours share the bendmark. For k = 2 and ten
    // observations they are 2000 to 2003, 2003 to 2006.5 and 2006.5 to 2009.
    for (int j = 0; j <= k; ++j) {
        bmLineSegment s;
        const double start = j == 0 ? 2000.0 : bms[static_cast<size_t>(j - 1)];
        const double end = j == k ? last : bms[static_cast<size_t>(j)];
        s.SetRange(start, end);
        s.SetIntercept(2.0 + j, 0.1, 20.0, 0.0001, true);
        s.SetSlope(0.01 * (j + 1), 0.002, 5.0 + j, 0.0004 * (j + 1), true);
        // The middle segment of the two-bendmark model is the exception to the formula: its
        // interval from -0.5 to 1.5 contains zero. The APCs of that model are therefore 1.5, 0.5
        // and 3.5, and the MADWD rows of the MinOneVarying fixture are worked out from them.
        if (k == 2 && j == 1)
            s.SetAPC(0.5, -0.5, 1.5, true, 1.0, 0.35);
        else
            s.SetAPC(1.5 + j, 0.5 + j, 2.5 + j, true, 3.0 + j, 0.001 * (j + 1));
        m.AddLineSegment(s);
    }
    // One difference per bendmark. The second one of the two-bendmark model gets false as its last
    // argument, the counterpart of the middle segment's exception above.
    for (int j = 0; j < k; ++j) m.AddSlopeDiff(0.01, 0.003, 3.3, 0.02, !(k == 2 && j == 1));
    m.SetNObs(static_cast<int16_t>(nObs));
    // For k = 2 and ten observations: 6 parameters, 4 degrees of freedom, SSE 3 / 3 = 1 and a mean
    // squared error of 1 / 4 = 0.25.
    m.SetNParm(static_cast<int16_t>(2 + 2 * k));
    m.SetDF(static_cast<int16_t>(nObs - 2 - 2 * k));
    m.SetUDF(nObs - 2 - 2 * k);
    m.SetSSE(3.0 / (k + 1));
    m.SetCMSE(3.0 / (k + 1) / (nObs - 2 - 2 * k));
    // BIC, BIC3 and the weighted and modified values fall as k grows, while the maximum weight
    // rises. The best fit is not taken from them: it is whatever the caller gives Cohort, so a
    // test must not expect the recorded best fit to have the smallest criterion.
    m.SetBIC(1.25 - 0.5 * k);
    m.SetBIC3(1.5 - 0.25 * k);
    m.SetBICValue(bmTable::BIC_WEIGHTED, 1.75 - 0.125 * k);
    m.SetBICValue(bmTable::BIC_MODIFIED, 2.0 - 0.5 * k);
    m.SetBICValue(bmTable::BIC_MAX_WEIGHT, 0.25 * k);
    const int n = 2 + 2 * k;
    // The matrix has one row and column per parameter and is symmetric: the diagonal is 0.01 r and
    // the rest 0.001 (r + q), so for k = 1 entry (1,1) is 0.01 and both (1,2) and (2,1) are 0.003.
    Matrix c(n, n);
    for (int r = 1; r <= n; ++r)
        for (int q = 1; q <= n; ++q) c(r, q) = r == q ? 0.01 * r : 0.001 * (r + q);
    m.SetCovarMatrix(c);
    // One AAPC per range of the session (full range, last 5 observations, 2000-2005).
    m.AddAAPC(2000.0, last, 2.5, 1.5, 3.5, true, 4.5, 0.0004);
    // Both ends count, so last - 4 to last is five observations: 2005 to 2009 for a model of ten.
    m.AddAAPC(last - 4.0, last, 3.0, 2.0, 4.0, true, 5.0, 0.0);
    m.AddAAPC(2000.0, 2005.0, 1.25, -0.5, 3.0, true, 1.2, 0.25);
    for (int a = 0; a < 3; ++a) m.GetAAPCToChange(a).SetValidRange(true);
    m.SetPassedMADWD(true);
    return m;
}

// Takes one entry per by-variable, each with the labels of the codes 1, 2 and so on; an empty
// entry makes a by-variable without a format. The settings are a common base that WriteFixture
// changes per kind. The data file is written only so that the session has columns to make
// variables from; the results do not come from it. Calls with the same folder overwrite it.
bmSession MakeSession(const std::string& folder, const std::vector<std::vector<std::string>>& byVars)
{
    const int n = static_cast<int>(byVars.size());
    std::string line;
    // The columns are the by-variables, the year and the response: for one by-variable the line is
    // 1, 2000, 1 with tabs between.
    for (int i = 0; i < n + 2; ++i) line += (i ? "\t" : "") + std::to_string(i == n ? 2000 : 1);
    {
        // The inner block closes the stream, so the lines are on file before the session reads
        // them.
        std::ofstream out(folder + "/data.txt", std::ios::binary | std::ios::trunc);
        out << line << "\n" << line << "\n";
    }
    bmSession s;
    s.SetString(bmSession::STR_DATA_FILE, (folder + "/data.txt").c_str());
    s.CreateVariblesFromDataFile();
    for (int i = 0; i < n; ++i) {
        const std::vector<std::string>& labels = byVars[static_cast<size_t>(i)];
        if (!labels.empty()) {
            BmFormat format;
            for (size_t k = 0; k < labels.size(); ++k)
                format.AddLine(std::to_string(k + 1).c_str(), labels[k].c_str(), -1);
            s.GetVar(static_cast<int16_t>(i))->SetFormat(&format);
        }
        s.AddByVar(*s.GetVar(static_cast<int16_t>(i)));
    }
    // Positions count from 1 while GetVar counts from 0: with two by-variables the year is
    // position 3 and the response position 4, but the first by-variable is GetVar(0).
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, n + 1);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, n + 2);
    s.SetBMVarName(bmSession::VAR_INDEPENDENT, "Year");
    s.SetBMVarName(bmSession::VAR_RESPONSE, "Rate");
    s.SetBool(bmSession::LOG_LINEAR, true);
    s.SetInt(bmSession::MIN_BENDMARKS, 0);
    s.SetInt(bmSession::MAX_BENDMARKS, 2);
    s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_CONSTANT);
    s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_RESAMPLING_T);
    s.SetDouble(bmSession::APC_ALPHA, 0.05);
    s.SetDouble(bmSession::AAPC_ALPHA, 0.05);
    s.SetDouble(bmSession::JUMP_CR_ALPHA, 0.05);
    s.SetDouble(bmSession::MADWD_PSI, 0.5);
    s.SetString(bmSession::STR_INTERVAL_NAME, "Year");
    // As the session window stores it: a file without a version reads as one from before 4.05.
    s.SetString(bmSession::STR_PROGRAM_VERSION, PROGRAM_VERSION);
    // These ranges and the AddAAPC calls in MakeModel go together in number and order; a range
    // added here needs its AAPC there. Starts and ends are paired by position.
    bmAAPCRanges ranges;
    ranges.SetFullRange(true);
    BmVector<int32_t> last;
    last.AddElement(5);
    ranges.SetLastObsVector(last);
    BmVector<double> starts, ends;
    starts.AddElement(2000.0);
    ends.AddElement(2005.0);
    ranges.SetStartRange(starts);
    ranges.SetEndRange(ends);
    s.SetAAPCRanges(ranges);
    return s;
}

// The calls on the handler follow the layout of the file: session, combinations, results, then
// offsets and numeric data. Clustering has its own branch because its results are written as one
// group and the cluster counts are filled in late.
void WriteOutput(const std::string& path, const bmSession& session, const OutputContents& contents)
{
    bmCalcHandler h(&session);
    // The first level sets the number of by-variables, so each level needs as many codes. Without
    // levels there are none, which is the case of a single cohort.
    const int nByVars = contents.levels.empty() ? 0 : static_cast<int>(contents.levels.front().size());
    bmCombos combos(nByVars);
    BmVector<bool> flags;
    BmVector<BmString> labels;
    for (const std::vector<int>& l : contents.levels) {
        BmVector<int> v;
        for (int x : l) v.AddElement(x);
        combos.AddCombination(v);
    }
    // In a clustering run the cohorts are cluster results of one by-group, so the levels give the
    // number of groups: the Clustering fixture has two cohorts but one level. Otherwise the
    // cohorts are counted, because a run without by-variables has a cohort and no level.
    const size_t nGroups = contents.bClustering ? contents.levels.size() : contents.cohorts.size();
    for (size_t i = 0; i < nGroups; ++i) {
        flags.AddElement(contents.cohorts[i].GetIsThisAGoodCohort());
        // Here a label is the reason why a cohort is not usable; good cohorts get an empty one to
        // keep both vectors the same length.
        labels.AddElement(contents.cohorts[i].GetIsThisAGoodCohort() ? "" : contents.cohorts[i].GetCohortBadDescriptionUnmarked());
    }
    OutputDisplayOptions out;
    out.SetUninitializedToDefault();
    out.SetInt(OutputDisplayOptions::DECIMAL_SEPARATOR, 0);
    out.SetBool(OutputDisplayOptions::DATA_SHOW_APCS, true);
    out.SetBool(OutputDisplayOptions::MODEL_SHOW_COVARIANCE, true);
    out.SetBool(OutputDisplayOptions::MODEL_SHOW_CORRELATION, true);
    h.SetOutputDisplayOptions(&out);
    h.SetValidCohorts(flags, labels);
    h.SetupComparisonVector(contents.iLastNumByVarCats, &combos, false);
    h.SetCombos(&combos);
    h.SetOutFile(path.c_str());
    h.WriteSession();
    if (contents.bClustering) {
        // The place for the cluster counts comes before the combinations, and WriteClusterNumbers
        // supplies the counts after the group's results. Leaving out either call would break the
        // pair.
        h.WriteSpaceForClusterNumbers();
        h.WriteCombos();
        bmCalcDataHandler group(0);
        // The group works on copies, so the settings made on its results below leave the caller's
        // contents as they were.
        for (const bmCalcData& d : contents.cohorts) group.AddCalcData(new bmCalcData(d));
        // The by-group holds the pre-clustering groups for all its cluster results.
        group.SetInitialClusterCompression(contents.vInitialCompression);
        group.StoreInitialClusterCompression();
        // Copies of a result leave its clustering parts behind: they are given here.
        if (contents.clusterMADWD.GetNumberClusterComparisons() > 0)
            for (int r = 0; r < group.GetNumCalcData(); ++r) group.GetCalcData(r)->SetClusterMDWD(&contents.clusterMADWD);
        group.StoreAllClusterAgeGroupLabels();
        group.StoreBestFitEachCluster(0);
        h.WriteCohortCalcData(&group);
        BmVector<int32_t> counts;
        // One count per by-group, the number of its cluster results: 2 in the Clustering fixture.
        counts.AddElement(static_cast<int32_t>(contents.cohorts.size()));
        h.SetClusterNumbers(counts);
        h.WriteClusterNumbers();
        h.WriteOffsets();
        h.WriteNumericData();
        h.CloseOutFile();
        return;
    }
    h.WriteCombos();
    for (const bmCalcData& d : contents.cohorts) h.WriteCohortCalcData(&d);
    for (const bmCalcData& d : contents.comparisons) h.WriteComparisonCalcData(&d);
    h.WriteOffsets();
    h.WriteNumericData();
    h.CloseOutFile();
}

// First the by-variables are chosen, since MakeSession needs them to lay out the data file. The
// switch then changes the session and fills the contents for the kind, and one write at the end
// serves them all. A case with by-variables must give its levels and cohorts in the same order,
// because WriteOutput matches them by position.
std::string WriteFixture(Kind kind, const std::string& folder)
{
    const std::string path = folder + "/" + KindName(kind) + ".bmo";
    std::vector<std::vector<std::string>> byVars;
    if (kind == Kind::MinOneVarying || kind == Kind::Parallel || kind == Kind::Coincident) byVars = {{"Male", "Female"}};
    // One by-variable without labels, which is not the same as an empty list: that one means no
    // by-variable.
    if (kind == Kind::Unusable) byVars = {{}};
    if (kind == Kind::Clustering) byVars = {{"Both sexes"}};
    if (kind == Kind::ByVarsFormats) byVars = {{"Male", "Female"}, {"White", "Black"}};
    if (kind == Kind::ByVarsNoFormats) byVars = {{}, {}};
    bmSession s = MakeSession(folder, byVars);
    OutputContents c;
    const BmVector<BmString> all = Parts({"All"});
    switch (kind) {
    case Kind::LogLinear:
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, all));
        break;
    case Kind::MinOneVarying: {
        s.SetInt(bmSession::MIN_BENDMARKS, 1);
        s.SetInt(bmSession::MAX_BENDMARKS, 3);
        s.SetBool(bmSession::MADWD_ON, true);
        c.levels = {{1}, {2}};
        bmCalcData male = Cohort(1, 3, 12, 0.0, 2, Parts({"Male"}));
        // Rows as the engine appends them: (k, second segment, first segment, |APC
        // difference|, pass, 0) for the pairs m = k .. 1 of each model.
        const double rows[][6] = {{1, 2, 1, 1.0, 1, 0}, {2, 3, 2, 3.0, 1, 0}, {2, 2, 1, 1.0, 1, 0},
                                  {3, 4, 3, 1.0, 1, 0}, {3, 3, 2, 1.0, 1, 0}, {3, 2, 1, 0.25, 0, 0}};
        // The differences follow from MakeModel: APCs of 1.5, 0.5 and 3.5 for k = 2 give 1.0
        // between the first two and 3.0 between the last two. The 0.25 for k = 3 is set by hand to
        // fall below the session's MADWD_PSI of 0.5, and that row fails.
        AddMADWDRows(male, rows);
        // Position 2 is the model with three bendmarks, as this cohort starts at one. The best
        // fit, two bendmarks, still passes.
        male.GetModel(2).SetPassedMADWD(false);
        c.cohorts.push_back(male);
        // One model on seven observations beside three models on twelve, so the by-groups of this
        // file differ in number of models and of rows.
        c.cohorts.push_back(Cohort(1, 1, 7, 5.0, 1, Parts({"Female"})));
        break;
    }
    case Kind::Linear:
        s.SetBool(bmSession::LOG_LINEAR, false);
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, all));
        break;
    case Kind::StandardErrors:
        s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 2, all));
        break;
    case Kind::ExcludedLast: {
        s.SetBool(bmSession::EXCLUDE_LAST_POINT, true);
        LastYValue v;
        // The models end at 2009, so the excluded point is the year right after them. The standard
        // error stays empty because the session has constant variance.
        v.sIndepValue = "2010";
        v.sDepValue = "21.5";
        v.sStdError = "";
        s.AddLastYValue(v);
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, all));
        break;
    }
    case Kind::Unusable:
        c.levels = {{1}, {2}};
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 0, Parts({"1"})));
        c.cohorts.push_back(Bad("Too few observations.", Parts({"2"})));
        break;
    case Kind::Permutation: {
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
        // Best fit 1 is where the tests lead: 0 v 1 rejects zero bendmarks, and 1 v 2 with p 0.3
        // above alpha 0.025 keeps one.
        bmCalcData d = Cohort(0, 2, 10, 0.0, 1, all);
        AddThreeTests(d);
        d.SetSelectedModelSelTest(0);
        c.cohorts.push_back(d);
        break;
    }
    case Kind::BIC:
    case Kind::MBIC:
    case Kind::BIC3:
    case Kind::WBIC: {
        const int sel[] = {bmSession::SEL_BIC, bmSession::SEL_MBIC, bmSession::SEL_BIC3, 6};
        // The distance from Kind::BIC picks the method, for example 2 and so SEL_BIC3 for
        // Kind::BIC3. The four kinds must stay next to each other in this order.
        s.SetInt(bmSession::MODEL_SELECTION, sel[static_cast<int>(kind) - static_cast<int>(Kind::BIC)]);
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 2, all));
        break;
    }
    case Kind::DataDependent: {
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_DATA_DEPENDENT);
        bmCalcData d = Cohort(0, 2, 10, 0.0, 1, all);
        // Set after Cohort, which records the same choice for both criteria. Here BIC takes one
        // bendmark and BIC3 two, and the best fit is the one of BIC.
        d.SetSelectedModelSelTest(1);
        d.SetSelectedModelBICBestBMNum(1);
        d.SetSelectedModelBIC3BestBMNum(2);
        d.SetSelectedModelBICDelta(3.0);
        d.SetSelectedModelBIC3Delta(8.0);
        d.SetSelectedModelThreshold(10.0);
        d.SetSelectedModelDValue(4.0);
        c.cohorts.push_back(d);
        break;
    }
    case Kind::MADWDFailure: {
        s.SetBool(bmSession::MADWD_ON, true);
        bmCalcData d = Cohort(0, 2, 10, 0.0, 1, all);
        const double rows[][6] = {{1, 2, 1, 0.25, 0, 0}, {2, 3, 2, 1.0, 1, 0}, {2, 2, 1, 1.0, 1, 0}};
        AddMADWDRows(d, rows);
        // Models start at zero bendmarks here, so position 1 is the model of the failing row,
        // whose 0.25 lies below the MADWD_PSI of 0.5. It is also the best fit, unlike in
        // MinOneVarying: the selected model itself fails.
        d.GetModel(1).SetPassedMADWD(false);
        c.cohorts.push_back(d);
        break;
    }
    case Kind::Empirical:
        s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
        s.SetInt(bmSession::NUM_RESAMPLES, 1000);
        s.SetInt(bmSession::EMPQ_SEED, 7);
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, all));
        break;
    case Kind::Parallel:
    case Kind::Coincident: {
        s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
        s.SetInt(bmSession::PAIRWISE_TYPE, kind == Kind::Parallel ? bmSession::PAIRWISE_PARALLEL : bmSession::PAIRWISE_COINCIDENT);
        c.levels = {{1}, {2}};
        // The two categories of the by-variable form one pair, so exactly one comparison is added
        // below.
        c.iLastNumByVarCats = 2;
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, Parts({"Male"})));
        bmCalcData female = Cohort(0, 2, 10, 1.0, 1, Parts({"Female"}));
        // The second cohort rises twice as fast: slopes 0.02 (j + 1), same standard errors.
        for (int m = 0; m < female.GetNumModels(); ++m)
            for (int j = 0; j < female.GetModel(m).GetNumLineSegments(); ++j)
                female.GetModel(m).GetLineSegment(j).SetSlope(0.02 * (j + 1), 0.002, 10.0 + j, 0.0001, true);
        c.cohorts.push_back(female);
        bmCalcData cmp = Cohort(0, 2, 10, 0.5, 1, Parts({"Male", "Female"}));
        cmp.SetCohortComparison(true);
        for (int m = 0; m < cmp.GetNumModels(); ++m) {
            bmTable& t = cmp.GetModel(m);
            if (kind == Kind::Parallel) {
                // The second cohort's line: intercepts 2.5 + j, the shared slopes.
                BmVector<bmLineSegment> par;
                for (int j = 0; j < t.GetNumLineSegments(); ++j) {
                    // A copy, so the first cohort's segments in the model keep their intercepts of
                    // 2.0 + j. The second line lies 0.5 higher with the same slopes.
                    bmLineSegment ls = t.GetLineSegment(j);
                    ls.SetIntercept(2.5 + j, 0.2, 12.5, 0.0002, true);
                    par.AddElement(ls);
                }
                t.AddParallelLineSegments(par);
            } else {
                // The combined model lists the first cohort's points, then the second's.
                const Matrix a = MakeModel(t.GetNumBendmarks(), 10, 0.0).GetGraphMatrix();
                const Matrix b = MakeModel(t.GetNumBendmarks(), 10, 1.0).GetGraphMatrix();
                Matrix g(a.Nrows() + b.Nrows(), 4);
                for (int32_t r = 1; r <= a.Nrows(); ++r)
                    for (int32_t q = 1; q <= 4; ++q) g(r, q) = a(r, q);
                for (int32_t r = 1; r <= b.Nrows(); ++r)
                    for (int32_t q = 1; q <= 4; ++q) g(a.Nrows() + r, q) = b(r, q);
                t.SetGraphMatrix(g);
            }
        }
        bmFTest f(1, 1);
        // Against alpha 0.05 the parallel fixture does not reject its hypothesis with p 0.3, and
        // the coincident one rejects it with p 0.0001, so both outcomes are covered.
        f.SetPermPVal(kind == Kind::Parallel ? 0.3 : 0.0001);
        f.SetAlpha(0.05);
        f.SetStandardDegFdmNum(4);
        f.SetDegFdmDenom(12);
        f.SetNumPerm(4499);
        cmp.AddFTest(f);
        c.comparisons.push_back(cmp);
        break;
    }
    case Kind::Jump1:
    case Kind::Jump2:
    case Kind::Jump3:
    case Kind::Jump4:
    case Kind::Jump5:
    case Kind::Jump6:
    case Kind::JumpDelay: {
        // Jump1 to Jump6 must be consecutive enumerators, as the type is their distance from Jump1
        // plus one. JumpDelay uses type 1, a jump without further sub-models.
        const int type = kind == Kind::JumpDelay ? 1 : static_cast<int>(kind) - static_cast<int>(Kind::Jump1) + 1;
        s.SetInt(bmSession::JUMP_COMP_TYPE, type);
        s.SetDouble(bmSession::JUMP_LOCATION, 2004.0);
        s.SetInt(bmSession::MAX_BENDMARKS, 1);
        // Has to equal the length of the kinds list chosen in the loop: three for type 6, two for
        // types 3 to 5, one for types 1 and 2.
        const int nSub = type == 6 ? 3 : (type >= 3 ? 2 : 1);
        const int nDelay = kind == Kind::JumpDelay ? 2 : 1;
        if (kind == Kind::JumpDelay) {
            s.SetInt(bmSession::DELAY_SESSION, 1);
            s.SetInt(bmSession::DELAY_RUN_TYPE, 2);
            s.SetString(bmSession::STR_FILE_VERSION, "5.02");
        }
        for (int dly = 0; dly < nDelay; ++dly)
            for (int k = 0; k < nSub; ++k) {
                // The seed tells the cohorts apart in the graph: 0, 0.5 and 1.0 for the three
                // sub-models of Jump6, and 0 and 1 for the two delay parts of JumpDelay.
                bmCalcData d = Cohort(0, 1, 10, dly + 0.5 * k, 1, all);
                // The sub-model kinds of the run, in the order of the run's pseudo by-variable.
                std::vector<int> kinds;  // 0 jump, 1 ratio, 2 standard
                if (type == 1) kinds = {0};
                if (type == 2) kinds = {1};
                if (type == 3) kinds = {0, 1};
                if (type == 4) kinds = {0, 2};
                if (type == 5) kinds = {1, 2};
                if (type == 6) kinds = {0, 1, 2};
                d.SetCohortJumpRun(kinds[static_cast<size_t>(k)] == 0);
                d.SetCohortComparabilityRun(kinds[static_cast<size_t>(k)] == 1);
                // A standard sub-model has no jump, so it keeps the plain graph and gets no jump
                // values.
                if (kinds[static_cast<size_t>(k)] != 2)
                    for (int m = 0; m < d.GetNumModels(); ++m) {
                        SetJumpValues(d.GetModel(m), 0.0);
                        AddJumpRows(d.GetModel(m));
                    }
                c.cohorts.push_back(d);
                // Jump1 and Jump2 have a single cohort and leave the levels empty, in step with
                // the pseudo by-variables added after the loop. These levels count from 0, unlike
                // the codes of real by-variables: Jump6 gets 0, 1 and 2.
                if (nSub * nDelay > 1) {
                    std::vector<int> l;
                    if (nDelay > 1) l.push_back(dly);
                    if (nSub > 1) l.push_back(k);
                    c.levels.push_back(l);
                }
            }
        if (nSub > 1) s.AddByVarJump();
        if (nDelay > 1) s.AddByVarDelay();
        break;
    }
    case Kind::Delay:
        s.SetInt(bmSession::DELAY_SESSION, 1);
        s.SetInt(bmSession::DELAY_RUN_TYPE, 2);
        s.SetString(bmSession::STR_FILE_VERSION, "5.02");
        // Zero-based levels for the pseudo by-variable, with the delay part first. The best fits
        // differ, 1 and 2, so mixing up the two parts shows.
        c.levels = {{0}, {1}};
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, Parts({"Delay"})));
        c.cohorts.push_back(Cohort(0, 2, 10, 2.0, 2, Parts({"Non-Delay"})));
        s.AddByVarDelay();
        break;
    case Kind::Clustering: {
        s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_CLUSTER);
        s.SetInt(bmSession::CLUSTER_METHOD, 1);
        s.SetInt(bmSession::NUM_CLUSTERS, 3);
        bmCalcData d = Cohort(0, 1, 10, 0.0, 1, all);
        BmVector<bmAdjustVarFormat> groups;
        const char* names[] = {"00-19", "20-39", "40+"};
        for (int gi = 0; gi < 3; ++gi) {
            bmAdjustVarFormat f;
            f.sLabel = names[gi];
            f.dMinCount = 10.0 * gi;
            f.dAvgCount = 10.0 * gi + 5.0;
            f.dMaxCount = 10.0 * gi + 10.0;
            groups.AddElement(f);
        }
        d.SetInitialClusterCompression(groups);
        c.vInitialCompression = groups;
        d.SetBestNumClusters(2);
        d.SetClusterQValue(0.125);
        d.SetClusterFlag(true);
        // Two clusters: 00-19 alone, 20-39 with 40+.
        BmVector<BmVector<int32_t>> ranges;
        // Each range holds the first and the last index into the groups above, counted from 0 and
        // both included. A group on its own therefore appears twice.
        BmVector<int32_t> r1, r2;
        r1.AddElement(0);
        r1.AddElement(0);
        r2.AddElement(1);
        r2.AddElement(2);
        ranges.AddElement(r1);
        ranges.AddElement(r2);
        d.SetClusterGroupRanges(ranges);
        BmVector<BmString> orig;
        for (const char* n : names) orig.AddElement(n);
        d.SetOriginalNumClustersGrpLabels(orig);
        c.bClustering = true;
        c.levels = {{1}};
        s.SetBool(bmSession::CLUSTER_MADWD, true);
        c.clusterMADWD.AddComparison(2, 1, 2, 1.2345, true);
        c.clusterMADWD.AddComparison(3, 0, 1, 0.0789, false);
        c.clusterMADWD.AddComparison(3, 1, 2, 2.5, true);
        // The values 1.2345 and 2.5 lie above this reference and were added with true; 0.0789 lies
        // below it and was added with false.
        c.clusterMADWD.SetReference(0.5);
        c.cohorts.push_back(d);
        bmCalcData d2 = d;
        d2.SetCohortLabel(Parts({"20-39, 40+"}));
        d2.SetBestNumClusters(2);
        d.SetCohortLabel(Parts({"00-19"}));
        // The stored element is an earlier copy still labelled "All", so it is replaced after the
        // label of d has changed. The file then has the cluster "00-19" first and "20-39, 40+"
        // second.
        c.cohorts.front() = d;
        c.cohorts.push_back(d2);
        break;
    }
    case Kind::ByVarsFormats:
    case Kind::ByVarsNoFormats: {
        // The last by-variable runs fastest, and the four cohorts below keep to this order.
        // Without formats the label parts are the codes themselves, "1" and "2" in place of "Male"
        // and "Black".
        c.levels = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
        const bool f = kind == Kind::ByVarsFormats;
        c.cohorts.push_back(Cohort(0, 2, 10, 0.0, 1, f ? Parts({"Male", "White"}) : Parts({"1", "1"})));
        c.cohorts.push_back(Cohort(0, 2, 10, 1.0, 0, f ? Parts({"Male", "Black"}) : Parts({"1", "2"})));
        c.cohorts.push_back(Cohort(0, 2, 10, 2.0, 2, f ? Parts({"Female", "White"}) : Parts({"2", "1"})));
        c.cohorts.push_back(Cohort(0, 2, 10, 3.0, 1, f ? Parts({"Female", "Black"}) : Parts({"2", "2"})));
        break;
    }
    case Kind::VarCovMatrix: {
        s.SetInt(bmSession::HETER_ERRORS, 5);
        bmCalcData d = Cohort(0, 2, 10, 0.0, 1, all);
        BmVector<BmVector<double>> vcm;
        // Ten rows and columns for the ten observations of each model. The diagonal runs from 1.0
        // to 5.5 and the other entries are 0.25, so the matrix is symmetric.
        for (int r = 0; r < 10; ++r) {
            BmVector<double> row;
            for (int q = 0; q < 10; ++q) row.AddElement(r == q ? 1.0 + 0.5 * r : 0.25);
            vcm.AddElement(row);
        }
        Matrix dep(10, 1);
        // The logarithms of the observed values 10 to 19 that MakeModel gives with seed 0, as the
        // session is log-linear. Another seed or number of observations in the cohort would need
        // the same change here.
        for (int r = 1; r <= 10; ++r) dep(r, 1) = std::log(10.0 + r - 1);
        d.SetVarianceCovarianceMatrix(vcm, &dep, true);
        c.cohorts.push_back(d);
        break;
    }
    }
    WriteOutput(path, s, c);
    return path;
}

// One by-variable with a label per cohort, for files of any size. Cohort i has code i + 1, a graph
// lifted by 0.01 i and the best fit i % 3: index 4 is "Group 5" with one bendmark and a lift of
// 0.04. The file name is fixed, so a second call with the same folder replaces the first file.
std::string WriteManyCohorts(int nCohorts, const std::string& folder)
{
    std::vector<std::string> labels;
    for (int i = 1; i <= nCohorts; ++i) labels.push_back("Group " + std::to_string(i));
    bmSession s = MakeSession(folder, {labels});
    OutputContents c;
    for (int i = 0; i < nCohorts; ++i) {
        c.levels.push_back({i + 1});
        c.cohorts.push_back(Cohort(0, 2, 12, 0.01 * i, i % 3, Parts({labels[static_cast<size_t>(i)].c_str()})));
    }
    const std::string path = folder + "/many.bmo";
    WriteOutput(path, s, c);
    return path;
}

}  // namespace bm_fixture
