// The AAPC export table: the AAPC ranges of every exported model, recomputed where the interval method asks for it.
#include "export/bmAAPCExport.h"

#include "export/bmWriteExcel.h"
#include "export/detail/bmExportSink.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"

#include <vector>

using bmExportDetail::Fixed;
using bmExportDetail::Quoted;
using bmExportDetail::Sink;
using ODO = OutputDisplayOptions;

namespace bmAAPCTools {

namespace {

const char* const kClass = "bmAAPCTools";

// Writes the lines of model m of one entry, each led by the same by-variable values. After those
// come ten fields in the order of the column names in WriteAAPCTable's tail, and every branch
// below must fill all ten to keep the columns aligned. A cohort that is not good gets no lines.
void WriteAllAAPCsForModel(bmCalcHandler* h, Sink& sink, int iEntry, const bmCalcData& d, int m,
                           const std::vector<std::string>& byVars)
try {
    const bmSession* s = h->GetSession();
    const std::string& miss = sink.Missing();
    const int iFormat = sink.Options().GetByVariableFormat();
    const int iMethod = s->GetInt(bmSession::AAPC_CI_METHOD);
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    const int pRange = h->GetNumericDisplayOption(ODO::MODEL_SEGMENT_RANGE_PREC);
    const int pAAPC = h->GetNumericDisplayOption(ODO::MODEL_AAPC_PREC);
    const int pP = h->GetNumericDisplayOption(ODO::TRENDS_PVALUE_PREC);
    const bool bFitted = d.GetIsThisAGoodCohort();
    const bool bFailed = IsMADWDModelFailedWithModelIndex(h, &d, m);
    // A copy: recomputed intervals are for this file only.
    bmTable model = d.GetModel(m);
    // Models are stored from the session's minimum up, so with a minimum of 1 the model at index 2
    // has 3 bendmarks.
    const int k = iMin + m;
    bool bRecomputed = true;
    // Parametric and first-last intervals are computed again for every model. Under empirical
    // quantiles kept for the final model only, the other models are computed again and the best
    // fit keeps its stored values: with a minimum of 0 and a best fit of 2, that is every index
    // but 2.
    if (iMethod == bmSession::CI_PARAMETRIC || iMethod == bmSession::CI_FIRST_LAST) {
        model.Clear_AAPC_CIs();
        model.RunAAPCCalc(s, -1);
    } else if (iMethod == bmSession::CI_EMPIRICAL_QUANTILE && s->GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY) &&
               k != d.GetBestFit()) {
        model.Clear_AAPC_CIs();
        model.RunAAPCCalc(s, 0);
    } else {
        bRecomputed = false;
    }
    BmVector<bmAAPCValue> list;
    BmVector<BmString> labels;
    // One line per range of the session. Stored AAPCs come from the run and need not cover
    // the session's ranges now (the batch save sets its own): a range without one gets a
    // line that says so, never silence that reads as a complete file.
    std::vector<const bmAAPCValue*> lines;
    // Runs parallel to lines: ranges[a] holds the bounds of line a even where lines[a] is null.
    std::vector<bmRange> ranges;
    if (bFitted) {
        // lines will hold pointers into this list, so it must stay unchanged until the last line
        // is written.
        list = model.GetAAPCs();
        CreateAAPCRangeLabels(s, model, &labels, iEntry, k, pRange);
        if (bRecomputed) {
            // Recomputed values carry their own ranges, so none of these lines is null.
            for (uint32_t a = 0; a < list.GetNumElements(); ++a) {
                lines.push_back(&list.GetElement(a));
                ranges.emplace_back(list.GetElement(a).GetRangeStart(), list.GetElement(a).GetRangeEnd());
            }
        } else {
            // For stored values the session's ranges decide the lines and their order. A stored
            // value is taken only if both its start and end equal the range's, and the first match
            // wins; a stored value matching no range is not written.
            ranges = model.BuildAAPCRanges(*s->GetAAPCRanges());
            for (const bmRange& r : ranges) {
                const bmAAPCValue* pFound = nullptr;
                for (uint32_t a = 0; a < list.GetNumElements() && pFound == nullptr; ++a)
                    if (list.GetElement(a).GetRangeStart() == r.GetStart() &&
                        list.GetElement(a).GetRangeEnd() == r.GetEnd())
                        pFound = &list.GetElement(a);
                lines.push_back(pFound);
            }
        }
    }
    // Follows the session's method, not the way this model's intervals were obtained, so a model
    // recomputed under empirical quantiles also goes without test statistic and P-value.
    const bool bEmpirical = iMethod == bmSession::CI_EMPIRICAL_QUANTILE;
    for (uint32_t a = 0; a < lines.size(); ++a) {
        sink.Fields(byVars);
        sink.Field(std::to_string(k));
        // The number counted from 0 also stands in where there are fewer labels than lines.
        if (iFormat == 0 || a >= labels.GetNumElements())
            sink.Field(std::to_string(a));
        else
            sink.Field(bmExportDetail::FormatText(labels.GetElement(a).GetCString(), iFormat));
        // The bounds come from ranges, because lines[a] may be null here.
        sink.Field(Fixed(14, pRange, ranges[a].GetStart()));
        sink.Field(Fixed(14, pRange, ranges[a].GetEnd()));
        // The reason goes into the AAPC column and the missing mark into the five after it. A
        // failed model shows a dash in all six instead.
        if (lines[a] == nullptr) {
            sink.Field(bFailed ? "-" : MissingAAPCReason(s));
            for (int f = 0; f < 5; ++f) sink.Field(bFailed ? "-" : miss);
            sink.EndLine();
            continue;
        }
        const bmAAPCValue& v = *lines[a];
        const bmEstValue& e = v.GetAAPC();
        if (!v.HasValidRange()) {
            for (int f = 0; f < 6; ++f) sink.Field(miss);
        } else {
            // A failed model never counts as having an interval, so the last branch below gives it
            // dashes for the test statistic and P-value.
            const bool bCI = e.HasValidCI() && !bFailed;
            sink.Field(bFailed ? "-" : Fixed(14, pAAPC, e.GetValue()));
            sink.Field(bFailed ? "-" : (bCI ? Fixed(14, pAAPC, e.GetLower()) : miss));
            sink.Field(bFailed ? "-" : (bCI ? Fixed(14, pAAPC, e.GetUpper()) : miss));
            sink.Field(bFailed ? "-" : (v.IsAAPCSignificant() ? "1" : "0"));
            // Empirical quantiles give bounds but no test, so both columns hold the missing mark
            // even when the interval is valid.
            if (bEmpirical && !bFailed) {
                sink.Field(miss);
                sink.Field(miss);
            } else if (bCI) {
                sink.Field(Fixed(14, pAAPC, e.GetTestStat()));
                sink.Field(Fixed(14, pP, e.GetPValue()));
            } else {
                sink.Field(bFailed ? "-" : miss);
                sink.Field(bFailed ? "-" : miss);
            }
        }
        sink.EndLine();
    }
} catch (BmException& e) {
    e.AddCallpath("WriteAllAAPCsForModel()", kClass);
    // Rethrows the same exception object, with this function added to its call path.
    throw;
}

void WriteAAPCTable(bmCalcHandler* h, Sink& sink)
{
    const bmSession* s = h->GetSession();
    const DataExportOptions& o = sink.Options();
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    BmString sA;
    s->GetIntervalAbbrev(&sA, bmSession::ABBREV_AVERAGE_CHANGE, bmSession::INTERVAL_AS_STORED);
    const std::string A = sA.GetCString();
    // Names the ten columns that WriteAllAAPCsForModel fills, in the same order; a change to one
    // needs the same change in the other. The first argument names the estimate and its two
    // limits, the second the index column.
    auto tail = [&](const std::string& a, const std::string& index) {
        for (const std::string& n :
             {std::string("Bendmark Model"), index, std::string("Start Obs"), std::string("End Obs"), a,
              a + " C.I. Low", a + " C.I. High", std::string("Statistically Significant (0=No  1=Yes)"),
              std::string("Test Statistic"), std::string("P-Value")})
            sink.Field(Quoted(n));
        sink.EndLine();
    };
    if (o.m_bHeaderRow) {
        sink.Fields(bmExportDetail::ByVarNames(h, 1));
        tail(A, A + " Index");
    }
    const bmCombos& combos = h->GetCombos();
    // A session without by-variable combinations still has one entry, at index 0.
    const int nEntries = combos.GetNumComboCompare() == 0 ? 1 : combos.GetNumComboCompare();
    bool bComparisonHeader = false;
    for (int i = 0; i < nEntries; ++i) {
        // Comparison entries have by-variable columns of their own, so a second heading goes ahead
        // of the first of them, and the flag keeps it from being repeated.
        if (combos.IsCompareModel(i) && !bComparisonHeader) {
            const std::vector<int> levels = bmExportDetail::EntryLevels(h, i);
            const int nByVars = s->GetNumByVars();
            // The names repeat in turn when there are more levels than by-variables: 4 levels over
            // 2 by-variables give names 0, 1, 0, 1. Testing nByVars in the condition keeps the
            // remainder from dividing by zero.
            for (size_t p = 0; p < levels.size() && nByVars > 0; ++p)
                sink.Field(Quoted(s->GetByVar(static_cast<int16_t>(static_cast<int>(p) % nByVars))->GetName()));
            tail("AAPC", "AAPC Index");
            bComparisonHeader = true;
        }
        // Of the results listed for the entry, the last is the one exported.
        const BmVector<bmCalcData*>& list = h->GetCalcDataVector(i);
        // The entry's result is copied: reading the next entry frees the handler's list.
        const bmCalcData d(*list.GetElement(list.GetNumElements() - 1));
        const std::vector<std::string> byVars = bmExportDetail::ByVarValues(h, i, o.GetByVariableFormat());
        if (o.GetExportBestFitOnly()) {
            // A cohort without a final selected model (best fit -1, or below the minimum) has none.
            const int m = d.GetBestFit() - iMin;
            // With a minimum of 1, a best fit of 3 is index 2, while a best fit of -1 gives -2 and
            // writes nothing.
            if (m >= 0 && m < d.GetNumModels()) WriteAllAAPCsForModel(h, sink, i, d, m, byVars);
        } else if (d.GetIsThisAGoodCohort()) {
            for (int m = 0; m < d.GetNumModels(); ++m) WriteAllAAPCsForModel(h, sink, i, d, m, byVars);
        }
    }
}

} // namespace

// The handler is checked before WriteToFile is called. The table goes through a sink, so the file
// and the workbook get their rows from the same code.
void WriteAAPCExport(bmCalcHandler* pHandler, const char* sFileName, const DataExportOptions* pOptions)
try {
    if (pHandler == nullptr) BmException::Generate("No output file was given to the AAPC export writer.", kClass);
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteAAPCTable(pHandler, s); });
} catch (BmException& e) {
    e.AddCallpath("WriteAAPCExport(const char*, const DataExportOptions*)", kClass);
    throw;
}

// The try covers the whole body, so the null handler's exception also gets this function's
// call-path entry before it leaves.
void WriteAAPCExportWithExcel(bmCalcHandler* pHandler, bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    if (pHandler == nullptr) BmException::Generate("No output file was given to the AAPC export writer.", kClass);
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteAAPCTable(pHandler, s); });
} catch (BmException& e) {
    e.AddCallpath("WriteAAPCExportWithExcel()", kClass);
    throw;
}

} // namespace bmAAPCTools
