// The Data table file: observed and fitted values, bendmark flags and segment APCs of every cohort.
#include "export/bmTextData.h"

#include "export/bmWriteExcel.h"
#include "export/detail/bmExportSink.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"

#include <algorithm>
#include <charconv>
#include <map>

using bmExportDetail::Fixed;
using bmExportDetail::Quoted;
using bmExportDetail::Sink;
using ODO = OutputDisplayOptions;

namespace {

// Writes the Data table to a text file or a workbook sheet, both through a Sink, so the two
// targets are fed by the same code. write picks one of two layouts: a row per graph row and model,
// or a row per x with the models side by side. Both walk the handler's entries and take x,
// observed and fitted values from columns 1 to 3 of a model's graph matrix. A bendmark counter
// that advances along x supplies the flag and selects the segment whose APC is printed. Headers
// and rows are built separately from the same Settings, so a column changed in one has to be
// changed in the other.
const char* const kClass = "bmTextData";
// Both markers are compared by exact equality, in CellText and where the observed values are
// collected; a cell holding either one counts as empty.
constexpr double kMissing = -1e30;
constexpr double kEmptyCell = -9999.0;

// A variable that is not set gives an empty name, so its header column is still written and the
// later columns do not shift.
std::string NameOf(const bmVariable* v) { return v == nullptr ? std::string() : std::string(v->GetName()); }

// The dependent variable's name in the headers.
std::string DependentName(const bmSession* s)
{
    // Tested first, so a delay run takes its own rate variable even when the dependent variable is
    // also a calculated one.
    if (s->GetInt(bmSession::DELAY_RUN_TYPE) == 1) return NameOf(s->GetBMVar(bmSession::VAR_DELAY_RATE));
    if (s->GetBool(bmSession::DEP_VAR_CALCULATED)) {
        static const char* const kTypes[] = {"Count",   "Crude Rate",        "Proportion",
                                             "Percent", "Age-Adjusted Rate", "Other"};
        const int t = s->GetInt(bmSession::DEP_VAR_TYPE);
        // Type 4 gives "Age-Adjusted Rate"; a value outside 0 to 5 gives "Other" instead of
        // reading past the array.
        return t >= 0 && t <= 5 ? kTypes[t] : "Other";
    }
    return NameOf(s->GetBMVar(bmSession::VAR_RESPONSE));
}

// An excluded last value (stored as text) printed like the other values of its column. The
// text is read in the C locale; a text that is no number is written as it stands.
std::string LastValueText(const BmString& s, int iPrecision, const std::string& sMissing)
{
    const std::string t = bmExportDetail::Trimmed(s.GetCString());
    if (t.empty()) return sMissing;
    // from_chars accepts no leading plus sign, so it is stepped over: "+1.5" is read from "1.5".
    const char* a = t.c_str() + (t[0] == '+' ? 1 : 0);
    double d = 0.0;
    const auto r = std::from_chars(a, t.c_str() + t.size(), d);
    // The whole text has to be consumed. "12.5" parses to its end and is printed with the column's
    // precision, while "1,5" stops at the comma and "12a" at the letter, so both come back
    // unchanged. A number out of the range of double sets ec and is returned as text too.
    if (r.ec != std::errc() || r.ptr != t.c_str() + t.size()) return t;
    return Fixed(20, iPrecision, d);
}

// Everything the writer needs of the options and the session, read once.
struct Settings {
    int iMin = 0, iMax = 0;
    int pX = 0, pY = 0, pSE = 0, pAPC = 0;
    bool bShowSE = false, bShowAPC = false, bLog = false;
    bool bFlags = true, bBestColumn = false, bBestMarks = false;
    bool bComparisonRun = false, bParallel = false;
    bool bByGroupHeaders = false, bBestOnly = false;
    int iFormat = 0;
    std::string sMissing;
};

Settings ReadSettings(const bmCalcHandler* h, const DataExportOptions& o, bool bSEPresent)
{
    const bmSession* s = h->GetSession();
    Settings c;
    c.iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    c.iMax = s->GetInt(bmSession::MAX_BENDMARKS);
    c.pX = h->GetNumericDisplayOption(ODO::DATA_X_PREC);
    c.pY = h->GetNumericDisplayOption(ODO::DATA_Y_PREC);
    c.pSE = h->GetNumericDisplayOption(ODO::DATA_SE_PREC);
    c.pAPC = h->GetNumericDisplayOption(ODO::DATA_APC_PREC);
    // The display option alone is not enough: when the results hold no standard errors, the column
    // is left out of header and rows alike.
    c.bShowSE = bSEPresent && h->GetBoolDisplayOption(ODO::DATA_SHOW_SES);
    c.bShowAPC = h->GetBoolDisplayOption(ODO::DATA_SHOW_APCS);
    c.bLog = s->GetBool(bmSession::LOG_LINEAR);
    c.bFlags = !o.m_bRemoveBMFlags;
    // With one permutation or none there is no final selected model to report, so neither the
    // column nor the "^" mark appears, whatever the options say.
    const bool bPerm = s->GetInt(bmSession::NUM_PERMUTATIONS) > 1;
    c.bBestColumn = bPerm && !o.m_bRemoveBestModelFlags;
    c.bBestMarks = c.bBestColumn;
    c.bComparisonRun = s->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    c.bParallel = s->GetInt(bmSession::PAIRWISE_TYPE) == bmSession::PAIRWISE_PARALLEL;
    c.bByGroupHeaders = o.m_bByGroupHeaders;
    c.bBestOnly = o.GetExportBestFitOnly();
    c.iFormat = o.GetByVariableFormat();
    c.sMissing = o.GetMissingString().GetCString();
    return c;
}

// The APC of a segment with "*" when its interval excludes zero, or the slope coefficient.
std::string SegmentValue(const bmTable& model, int iSegment, bool bAPC, int iPrecision)
{
    // The callers pass their bendmark counter as the index. An index outside the model's segments
    // gives an empty text, not the missing text.
    if (iSegment < 0 || iSegment >= model.GetNumLineSegments()) return std::string();
    const bmLineSegment& seg = model.GetLineSegment(iSegment);
    if (!bAPC) return Fixed(19, iPrecision, seg.GetSlope().GetBHat());
    std::string t = Fixed(19, iPrecision, seg.GetAPC().GetValue());
    // The interval is checked for validity first, so an APC without a valid one never gets the
    // star.
    if (seg.GetAPC().HasValidCI() && seg.IsAPCSignificant()) t += "*";
    return t;
}

// A cell of the graph matrix: the missing text for an empty cell, "-" for a model that
// failed screening, else the number.
std::string CellText(double d, int iPrecision, bool bFailed, const std::string& sMissing)
{
    // The failure changes only how an empty cell looks; a number is printed even for a failed
    // model. Callers that must hide a failed model's fitted value therefore test the failure
    // themselves.
    if (d == kEmptyCell || d == kMissing) return bFailed ? "-" : sMissing;
    return Fixed(20, iPrecision, d);
}

} // namespace

// The handler is used again by each later write, so it has to stay valid as long as the writer is
// in use. The null test comes before the session is read through it.
bmTextData::bmTextData(bmCalcHandler* pHandler)
try : m_pHandler(pHandler) {
    if (pHandler == nullptr) BmException::Generate("No output file was given to the Data table writer.", kClass);
    const bmSession* s = pHandler->GetSession();
    const int heter = s->GetInt(bmSession::HETER_ERRORS);
    // Standard errors are stored in the graph matrix from version 4.03 on. The program that
    // computed the results decides: a rewrite stamps the current file version on the file.
    m_bSEPresent = (heter == 2 || heter == 3 || heter == 4) && pHandler->GetComputingVersion() >= 4.03;
} catch (BmException& e) {
    e.AddCallpath("Constructor()", kClass);
    throw;
}

void bmTextData::Write(const char* sFileName, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { write(s); });
} catch (BmException& e) {
    e.AddCallpath("Write()", kClass);
    throw;
}

void bmTextData::WriteWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { write(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteWithExcel()", kClass);
    throw;
}

void bmTextData::write(Sink& sink)
{
    const DataExportOptions& o = sink.Options();
    // The best-fit filter exists only in the one-column layout, so asking for the best fit alone
    // selects that layout even when separate columns were chosen.
    if (o.m_bAllModelsSameColumn || o.GetExportBestFitOnly())
        writeOneModelColumn(sink);
    else
        writeSeparateColumns(sink);
}

// ---------------------------------------------------------------- one model column

void bmTextData::GetColumnHeader(Sink& sink, const bmCalcData* pData, int iModel, bool bComparisonEntry)
try {
    const Settings c = ReadSettings(m_pHandler, sink.Options(), m_bSEPresent);
    const bmSession* s = m_pHandler->GetSession();
    if (c.bComparisonRun) sink.Field(Quoted("Comparison"));
    sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 1));
    // Without a result the header serves the whole file, and the bendmark count and the final
    // model get columns of their own. With a result it serves one model of one entry: the count
    // moves into the column names and the "^" mark stands in for the final model column.
    if (pData == nullptr) {
        // The one header line at the top of the file.
        sink.Field(Quoted(NameOf(s->GetBMVar(bmSession::VAR_INDEPENDENT))));
        sink.Field(Quoted(DependentName(s)));
        // Heads the fitted value; the number of bendmarks of the row's model comes later, under
        // "Bendmarks".
        sink.Field(Quoted("Model"));
        if (c.bShowSE) sink.Field(Quoted("Standard Error"));
        if (c.bFlags) sink.Field(Quoted("Flag"));
        if (c.bShowAPC) sink.Field(Quoted(c.bLog ? "APC" : "Slope"));
        sink.Field(Quoted("Bendmarks"));
        if (c.bBestColumn) sink.Field(Quoted("Final Selected Model"));
    } else {
        if (bComparisonEntry) sink.Field(Quoted("Cohort ID"));
        sink.Field(Quoted(NameOf(s->GetBMVar(bmSession::VAR_INDEPENDENT))));
        sink.Field(Quoted(DependentName(s)));
        const int k = c.iMin + iModel;
        const std::string sK = std::to_string(k);
        // The model index counts from the smallest number of bendmarks: with iMin 1 and iModel 2,
        // k is 3 and the name is "BM3", or "BM3^" when the best fit is 3 and marks are on.
        sink.Field(Quoted("BM" + sK + (c.bBestMarks && k == pData->GetBestFit() ? "^" : "")));
        if (c.bShowSE) sink.Field(Quoted("Standard Error"));
        if (c.bFlags) sink.Field(Quoted("Flag" + sK));
        if (c.bShowAPC) sink.Field(Quoted("APC" + sK));
    }
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("GetColumnHeader()", kClass);
    throw;
}

// Stacks the models of an entry below each other: for each model its graph rows, then one row for
// the excluded last value if the session has one for that entry. The order of the Field calls has
// to match GetColumnHeader.
void bmTextData::writeOneModelColumn(Sink& sink)
try {
    const Settings c = ReadSettings(m_pHandler, sink.Options(), m_bSEPresent);
    const bmSession* s = m_pHandler->GetSession();
    const int nPerm = s->GetInt(bmSession::NUM_PERMUTATIONS);
    const BmVector<LastYValue> vLast = s->GetLastYValueVector();
    const std::string& miss = c.sMissing;
    if (sink.Options().m_bHeaderRow && !c.bByGroupHeaders) GetColumnHeader(sink, nullptr, 0, false);
    const int nEntries = m_pHandler->GetNumCalcData();
    for (int i = 0; i < nEntries; ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        // Only the last result of an entry is written in this layout. In an entry with several
        // results that is the comparison, whose graph rows hold both cohorts one after the other.
        // The list must hold at least one result.
        const bmCalcData* d = list.GetElement(list.GetNumElements() - 1);
        const bool bFitted = d->GetIsThisAGoodCohort();
        // A cohort that was not fitted is skipped unless bad cohorts are asked for; its rows then
        // show x and the observed values, with the missing text in the fitted, APC and model
        // columns.
        if (!bFitted && !sink.Options().GetExportBadCohorts()) continue;
        const bool bComparisonEntry = list.GetNumElements() > 1;
        const std::vector<std::string> byVars = bmExportDetail::ByVarValues(m_pHandler, i, c.iFormat);
        std::string sType;
        if (c.bComparisonRun) {
            // An entry with a single result gives 0, a comparison gives 1 in a parallel run and 2
            // otherwise. Format 0 writes that number, any other format the matching text.
            const int t = !bComparisonEntry ? 0 : (c.bParallel ? 1 : 2);
            static const char* const kTypes[] = {"No Comparison", "Parallel", "Coincident"};
            sType = c.iFormat == 0 ? std::to_string(t) : bmExportDetail::FormatText(kTypes[t], c.iFormat);
        }
        const int best = d->GetBestFit();
        for (int m = 0; m < d->GetNumModels(); ++m) {
            const bmTable& model = d->GetModel(m);
            const int k = c.iMin + m;
            // With iMin 0 and a best fit of 2, only m = 2 passes. Without a permutation test, or
            // for a cohort that was not fitted, there is no selection to filter by and the models
            // stay in.
            if (c.bBestOnly && nPerm > 1 && bFitted && k != best) continue;
            if (c.bByGroupHeaders) GetColumnHeader(sink, d, m, bComparisonEntry);
            const bool bFailed = bmAAPCTools::IsMADWDModelFailedWithModelIndex(m_pHandler, d, m);
            const Matrix& g = model.GetGraphMatrix();
            // The fourth column exists only when standard errors were stored; reading it without
            // this test would go past the matrix.
            const bool bHasSE = g.Ncols() >= 4;
            // Shared by the graph rows and the last-value row so that both end in the same
            // columns. Group headers already carry the count and the mark in their names, so
            // nothing is written then.
            auto modelColumns = [&]() {
                if (c.bByGroupHeaders) return;
                sink.Field(bFitted ? std::to_string(k) : miss);
                if (c.bBestColumn) sink.Field(!bFitted ? miss : (bFailed ? "-" : std::to_string(best)));
            };
            int b = 0;
            bool bSecondCohort = false;
            for (int32_t r = 1; r <= g.Nrows(); ++r) {
                const double x = g(r, 1);
                if (c.bComparisonRun) sink.Field(sType);
                sink.Fields(byVars);
                if (bComparisonEntry) {
                    // The cohorts follow each other with x rising inside each, so the first drop
                    // in x starts the second one. For x = 2000, 2001, 2002, 2000, 2001 the fourth
                    // row sets the flag, and it stays set for the rest of the model.
                    if (r > 1 && x < g(r - 1, 1)) bSecondCohort = true;
                    sink.Field(c.iFormat == 0 ? (bSecondCohort ? "1" : "0")
                                              : bmExportDetail::FormatText(bSecondCohort ? "Cohort Two" : "Cohort One",
                                                                           c.iFormat));
                }
                sink.Field(CellText(x, c.pX, bFailed, miss));
                // A failed model keeps its observed values, since they do not depend on the fit;
                // only an empty cell turns into "-".
                sink.Field(CellText(g(r, 2), c.pY, bFailed, miss));
                // The fitted value does depend on the model, so a failed screening hides it even
                // when the matrix holds a number.
                sink.Field(!bFitted ? miss : (bFailed ? "-" : CellText(g(r, 3), c.pY, false, miss)));
                if (c.bShowSE) sink.Field(bHasSE ? CellText(g(r, 4), c.pSE, bFailed, miss) : miss);
                bool bBendmarkRow = false;
                // The comparison is exact and looks only at the next bendmark, so the values have
                // to turn up among the rows in order. With one bendmark at 1990, rows before it
                // use segment 0, the 1990 row becomes "Bendmark 1", and later rows use segment 1.
                if (b < model.GetNumBendmarks() && x == model.GetBendmark(b).GetValue()) {
                    bBendmarkRow = true;
                    ++b;
                }
                if (c.bFlags) sink.Field(bFailed ? "-" : (bBendmarkRow ? "Bendmark " + std::to_string(b) : miss));
                if (c.bShowAPC) {
                    if (bFailed)
                        sink.Field("-");
                    else if (bBendmarkRow || !bFitted)
                        sink.Field(miss);
                    else
                        sink.Field(SegmentValue(model, b, c.bLog, c.pAPC));
                }
                modelColumns();
                sink.EndLine();
            }
            // The excluded values are stored by entry index, and entries beyond the end of the
            // vector get no extra row. The row is repeated for each model written.
            if (i < static_cast<int>(vLast.GetNumElements())) {
                const LastYValue& v = vLast.GetElement(static_cast<uint32_t>(i));
                if (c.bComparisonRun) sink.Field(sType);
                sink.Fields(byVars);
                if (bComparisonEntry) sink.Field(miss);
                sink.Field(LastValueText(v.sIndepValue, c.pX, miss));
                sink.Field(LastValueText(v.sDepValue, c.pY, miss));
                // The value was excluded from the fit, so there is no fitted value; flag and APC
                // are missing below for the same reason.
                sink.Field(miss);
                if (c.bShowSE) sink.Field(LastValueText(v.sStdError, c.pSE, miss));
                if (c.bFlags) sink.Field(miss);
                if (c.bShowAPC) sink.Field(miss);
                modelColumns();
                sink.EndLine();
            }
        }
    }
} catch (BmException& e) {
    e.AddCallpath("writeOneModelColumn()", kClass);
    throw;
}

// ---------------------------------------------------------------- separate columns

namespace {

// One group of columns: a result's graph rows, or for a parallel comparison the part of the
// comparison's rows before (first group) or from (second group) the first decrease of x.
struct Group {
    const bmCalcData* pData = nullptr;
    bool bSecondPart = false;
};

// Row index (1-based) of each x in the model's graph matrix, for the rows of the group.
std::map<double, int32_t> RowsOf(const Matrix& g, bool bSecondPart, bool bSplit)
{
    // The map orders the rows by x and lets the writer find a row by its x value. When an x occurs
    // twice in the selected part, emplace keeps the first row.
    std::map<double, int32_t> rows;
    bool bSecond = false;
    for (int32_t r = 1; r <= g.Nrows(); ++r) {
        if (r > 1 && g(r, 1) < g(r - 1, 1)) bSecond = true;
        // Without a split all rows are taken. With one, x = 1, 2, 3, 1, 2 gives rows 1 to 3 to the
        // first part and rows 4 and 5 to the second.
        if (bSplit && bSecond != bSecondPart) continue;
        rows.emplace(g(r, 1), r);
    }
    return rows;
}

} // namespace

void bmTextData::separateHeader(Sink& sink, const std::vector<const bmCalcData*>& vGroups)
try {
    const Settings c = ReadSettings(m_pHandler, sink.Options(), m_bSEPresent);
    const bmSession* s = m_pHandler->GetSession();
    sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 1));
    sink.Field(Quoted(NameOf(s->GetBMVar(bmSession::VAR_INDEPENDENT))));
    for (const bmCalcData* d : vGroups) {
        sink.Field(Quoted(DependentName(s)));
        // The columns run over the whole range from iMin to iMax, not over the models a result
        // has; the row writer fills the same range.
        for (int k = c.iMin; k <= c.iMax; ++k) {
            const std::string sK = std::to_string(k);
            // A mark in the name can hold for one entry only, so it is limited to group headers.
            // The file header passes a null result, which the test keeps from being read.
            const bool bMark = c.bByGroupHeaders && c.bBestMarks && d != nullptr && k == d->GetBestFit();
            sink.Field(Quoted("BM" + sK + (bMark ? "^" : "")));
            if (c.bFlags) sink.Field(Quoted("Flag" + sK));
            if (c.bShowAPC) sink.Field(Quoted("APC" + sK));
        }
    }
    if (!c.bByGroupHeaders && c.bBestColumn) sink.Field(Quoted("Final Selected Model"));
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("GetColumnHeader()", kClass);
    throw;
}

// Works in two passes per entry. The first collects, for each group and bendmark count, the model
// and its rows by x, together with the union of all x values. The second walks that union in
// rising order and writes one line per x across all groups.
void bmTextData::writeSeparateColumns(Sink& sink)
try {
    const Settings c = ReadSettings(m_pHandler, sink.Options(), m_bSEPresent);
    const std::string& miss = c.sMissing;
    // The single null entry gives one group of columns without a best-model mark.
    if (sink.Options().m_bHeaderRow && !c.bByGroupHeaders) separateHeader(sink, {nullptr});
    const int nEntries = m_pHandler->GetNumCalcData();
    for (int i = 0; i < nEntries; ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        const bool bComparisonEntry = list.GetNumElements() > 1;
        const bmCalcData* pLast = list.GetElement(list.GetNumElements() - 1);
        // The groups: each result, and for a parallel comparison the second cohort's part
        // of the comparison's graph rows.
        std::vector<Group> groups;
        for (const bmCalcData* d : list) groups.push_back({d, false});
        const bool bSplit = bComparisonEntry && c.bParallel;
        // The comparison is already in the list as an unsplit group and is added again for its
        // second part. Three results in a parallel run thus give four groups, the last two sharing
        // one result.
        if (bSplit) groups.push_back({pLast, true});
        std::vector<const bmCalcData*> headerGroups;
        for (const Group& gr : groups) headerGroups.push_back(gr.pData);
        if (c.bByGroupHeaders) separateHeader(sink, headerGroups);

        // Per group and model column k: the model, its row map, bendmark counter, screening.
        struct Column {
            const bmTable* pModel = nullptr;
            std::map<double, int32_t> rows;
            bool bFailed = false;
            // The number of bendmarks already passed in this column, kept from one x to the next;
            // it is also the index of the current segment.
            int b = 0;
        };
        std::vector<std::vector<Column>> columns(groups.size());
        std::vector<std::map<double, double>> observed(groups.size());
        std::vector<double> xs;
        for (size_t gi = 0; gi < groups.size(); ++gi) {
            const bmCalcData* d = groups[gi].pData;
            // Only the comparison holds two cohorts in its rows; the other results of the entry
            // keep all of theirs.
            const bool bSplitThis = bSplit && d == pLast;
            for (int k = c.iMin; k <= c.iMax; ++k) {
                Column col;
                const int m = k - c.iMin;
                // A cohort that was not fitted, or a count it has no model for, leaves pModel
                // null. The column is still added, so the line keeps its full width and the cells
                // show the missing text.
                if (d->GetIsThisAGoodCohort() && m < d->GetNumModels()) {
                    col.pModel = &d->GetModel(m);
                    col.rows = RowsOf(col.pModel->GetGraphMatrix(), groups[gi].bSecondPart, bSplitThis);
                    col.bFailed = bmAAPCTools::IsMADWDModelFailedWithModelIndex(m_pHandler, d, m);
                    const Matrix& g = col.pModel->GetGraphMatrix();
                    for (const auto& [x, r] : col.rows) {
                        xs.push_back(x);
                        // emplace keeps the first value stored for an x, so the smallest model
                        // with an observation there supplies the group's single observed column.
                        if (g(r, 2) != kEmptyCell && g(r, 2) != kMissing) observed[gi].emplace(x, g(r, 2));
                    }
                }
                columns[gi].push_back(std::move(col));
            }
        }
        // unique removes only neighbours that compare equal, so the sort has to come first. If no
        // group has a fitted model, xs stays empty and the entry gets no data lines.
        std::sort(xs.begin(), xs.end(), bmAAPCTools::LT);
        xs.erase(std::unique(xs.begin(), xs.end(), bmAAPCTools::EQ), xs.end());

        const std::vector<std::string> byVars = bmExportDetail::ByVarValues(m_pHandler, i, c.iFormat);
        const int best = pLast->GetBestFit();
        const bool bBestFailed = bmAAPCTools::IsMADWDModelFailedWithBmIndex(m_pHandler, pLast, best);
        for (double x : xs) {
            sink.Fields(byVars);
            sink.Field(Fixed(20, c.pX, x));
            for (size_t gi = 0; gi < groups.size(); ++gi) {
                const auto o = observed[gi].find(x);
                sink.Field(o == observed[gi].end() ? miss : Fixed(20, c.pY, o->second));
                // Taken by reference because the bendmark counter has to survive into the next x;
                // a copy would start again at 0 on each line.
                for (Column& col : columns[gi]) {
                    const auto r = col.pModel == nullptr ? col.rows.end() : col.rows.find(x);
                    const bool bHere = r != col.rows.end();
                    bool bBendmarkRow = false;
                    // This step comes before the test for a row at this x. If it came after, a
                    // bendmark at an x that this column has no row for would never be passed, and
                    // later rows would keep the wrong segment.
                    if (col.pModel != nullptr && col.b < col.pModel->GetNumBendmarks() &&
                        x == col.pModel->GetBendmark(col.b).GetValue()) {
                        bBendmarkRow = true;
                        ++col.b;
                    }
                    // Writes as many fields as a filled column would, so the columns to the right
                    // stay under their headers.
                    if (!bHere) {
                        sink.Field(miss);
                        if (c.bFlags) sink.Field(miss);
                        if (c.bShowAPC) sink.Field(miss);
                        continue;
                    }
                    const double dFit = col.pModel->GetGraphMatrix()(r->second, 3);
                    sink.Field(col.bFailed ? "-" : CellText(dFit, c.pY, false, miss));
                    if (c.bFlags)
                        sink.Field(col.bFailed ? "-" : (bBendmarkRow ? "Bendmark " + std::to_string(col.b) : miss));
                    if (c.bShowAPC)
                        sink.Field(
                            col.bFailed ? "-" : (bBendmarkRow ? miss : SegmentValue(*col.pModel, col.b, true, c.pAPC)));
                }
            }
            // The entry's last result decides for the whole line. It can be unfitted while another
            // result of the entry still supplied x values, hence the test before its best fit is
            // shown.
            if (!c.bByGroupHeaders && c.bBestColumn)
                sink.Field(!pLast->GetIsThisAGoodCohort() ? miss : (bBestFailed ? "-" : std::to_string(best)));
            sink.EndLine();
        }
    }
} catch (BmException& e) {
    e.AddCallpath("writeSeparateColumns()", kClass);
    throw;
}
