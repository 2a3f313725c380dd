// bmReportContent: fills the report's lists from a headless display manager and graph manager, per printed cohort and model.
#include "report/bmReportContent.h"

#include "foundation/BmException.h"
#include "report/ReportDefinitionSet.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "graphs/bmGraphImageWriter.h"
#include "presentation/bmChartModel.h"
#include "presentation/bmOutputDisplayManager.h"
#include "presentation/bmOutputGraphManager.h"

#include <QBuffer>
#include <QImage>

#include <charconv>
#include <ctime>

namespace {

using M = bmOutputDisplayManager;

// Keeps what a headless refresh caught, so that a failed table never prints as an empty one.
class CollectingReporter : public bmErrorReporter {
public:
    void ReportError(const char* sMessage, const char* sCallpath) override
    {
        // The first error wins: once text is stored, later reports are dropped. Null pointers
        // count as empty text, and the line break in between makes the stored text non-empty even
        // then, so check() still notices the error.
        if (m_sMessage.empty()) m_sMessage = std::string(sMessage ? sMessage : "") + "\n" + (sCallpath ? sCallpath : "");
    }
    const std::string& Message() const { return m_sMessage; }

private:
    std::string m_sMessage;
};

// The count is ignored for an unusable cohort, which prints as "NA" whatever number the caller
// holds.
std::string BendmarkNumber(bool bGood, int iBendmarks) { return bGood ? std::to_string(iBendmarks) : "NA"; }

}  // namespace

std::string bmReportContent::NumberText(double d)
{
    char b[64];
    // The shortest form of any double fits well within 64 characters, so the error code is not
    // looked at. to_chars writes no terminating null, which is why the string is built from the
    // range up to r.ptr.
    const auto r = std::to_chars(b, b + sizeof b, d);
    return std::string(b, r.ptr);
}

std::string bmReportContent::JobSubmittedText(bool bSessionPrint, double dCreationTime)
{
    if (bSessionPrint) return " ";
    // The cast drops any fraction of a second.
    const std::time_t t = static_cast<std::time_t>(dCreationTime);
    std::tm local{};
    // localtime_r fills the caller's struct instead of the static buffer that localtime shares.
    // The text depends on the time zone of the process that prints.
    localtime_r(&t, &local);
    char b[64];
    std::strftime(b, sizeof b, "%m/%d/%Y %H:%M:%S", &local);
    return std::string("Job Submitted:  ") + b;
}

// The state of one fill: the headless presentation objects and the run's flags.
struct bmReportContent::Filler {
    // The references are borrowed from the bmReportContent constructor, so a Filler must not live
    // longer than that call.
    bmReportContent& out;
    const bmPrintOptions& o;
    bmCalcHandler& h;
    const bmReportSelection& sel;
    const bmSession& s;
    // Declaration order matters: gm is given a pointer to chart, and dm a pointer to gm. Members
    // are destroyed in reverse order, so each one outlives the object that points to it.
    bmChartModel chart;
    bmOutputGraphManager gm;
    bmOutputDisplayManager dm;
    CollectingReporter reporter;
    bool bDelay, bJCR, bComparison;
    int iMin, iSubModels;

    // The session pointer is dereferenced in the initializer list, so the caller must have ruled
    // out a null session first. For a session print the managers are never connected to the
    // handler or the chart.
    Filler(bmReportContent& c, const bmPrintOptions& opts, bmCalcHandler& handler, const bmReportSelection& selection)
        : out(c), o(opts), h(handler), sel(selection), s(*handler.GetSession())
    {
        // Both settings must match; with only one of them the run is printed as an ordinary one.
        bDelay = s.GetInt(bmSession::DELAY_SESSION) == 1 && s.GetInt(bmSession::DELAY_RUN_TYPE) == 2;
        bJCR = s.GetInt(bmSession::JUMP_COMP_TYPE) != 0;
        bComparison = s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
        // Turns model indexes into bendmark counts and back: with a minimum of 1, index 2 means 3
        // bendmarks.
        iMin = s.GetInt(bmSession::MIN_BENDMARKS);
        // The chart takes its size from m_graphSize, which therefore has to be set before a Filler
        // is built.
        chart.iWidth = out.m_graphSize.width();
        chart.iHeight = out.m_graphSize.height();
        dm.SetErrorReporter(&reporter);
        if (!sel.bSessionPrint) {
            // The handler and the chart are attached before CreateBaseGraph(), and the sub-model
            // count is asked for only after that.
            gm.SetCalcHandler(&h);
            gm.SetGraph(&chart);
            gm.CreateBaseGraph();
            dm.SetCalcHandler(&h);
            dm.SetOutputGraphManager(&gm);
        }
        // At least 1, because processData() divides the cohort count by it. A session print does
        // not ask gm, which has no handler then.
        iSubModels = sel.bSessionPrint ? 1 : std::max(1, gm.GetSubModelsPerCohort());
    }

    void check() const
    {
        // Throws the stored message. Callers run this after a refresh and before copying rows, so
        // a failed table stops the whole report. The reporter is never reset, as the first error
        // ends the fill.
        if (!reporter.Message().empty()) BmException::Generate(reporter.Message().c_str(), "Error");
    }

    std::string text(M::GridControlsInvolved g, int c, int r) const { return dm.GetGridText(g, c, r); }
    std::string label(M::LabelControlsInvolved l) const { return dm.GetLabelText(l); }

    const bmCalcData& cohortData(int i) { return *h.GetCohortCalcData(i); }

    // ---- which cohorts ----
    void processData()
    try {
        // Here the pair and model come straight from the selection. Its comparison fields are -1
        // by default, which printCohort() takes as "no pair".
        if (sel.bSessionPrint || o.GetCohortSelection() == bmPrintOptions::CURRENT_COHORT) {
            printCohort(sel.iCurrentCohort, sel.iComparisonCohort, sel.iComparisonBM, sel.iComparisonRelationship,
                        sel.iComparisonActualCohort, sel.iCurrentBM);
            return;
        }
        if (bComparison) {
            // The second cohort is handed on as an index relative to its block, not as an absolute
            // one.
            const bmCombos& combos = h.GetCombos();
            const int k = h.GetLastNumByVarCats();
            for (int j = 0; j < combos.GetNumComparisons(); ++j) {
                const BmVector<int> members = combos.GetComparison(j);
                if (members.GetNumElements() < 2) continue;
                const int c1 = members.GetElement(0), c2 = members.GetElement(1);
                // Finds the first cohort of the block that holds c1. With k = 3, c1 = 4 and c2 = 5
                // the offset is 4 - 1 = 3, so iComp is 2. The test on k avoids a modulo by zero
                // and leaves c2 unchanged.
                const int offset = k > 0 ? c1 - c1 % k : 0;
                const int iComp = c2 - offset;
                bool bGood0, bGood1, bGoodComp, bParallel;
                int iBest0, iBest1, iBestComp;
                h.GetCalcData_GetComparisonInfo(c1, iComp, bGood0, bGood1, bGoodComp, bParallel, iBest0, iBest1, iBestComp);
                // Throughout the fill, relationship 0 stands for parallel and 1 for not parallel;
                // -1 means there is no pair.
                const int iRel = bParallel ? 0 : 1;
                // Only a run that tested the number of bendmarks has final selected models to print.
                int iModel = 0, iCompModel = 0;
                if (s.GetInt(bmSession::NUM_PERMUTATIONS) > 1) {
                    // Converts a bendmark count to a model index: a best fit of 3 with a minimum
                    // of 1 gives 2. The floor of 0 keeps a best fit below the minimum from giving
                    // a negative index. Without permutations both indexes stay 0, the model with
                    // the fewest bendmarks.
                    iModel = std::max(0, iBest0 - iMin);
                    iCompModel = std::max(0, iBest1 - iMin);
                }
                printCohort(c1, iComp, iCompModel, iRel, c1, iModel);
            }
            return;
        }
        int n = h.GetNumBaseCohorts();
        // The base cohorts of such a run count every sub-model separately. With 12 base cohorts
        // and 3 sub-models, 4 cohorts are printed, and c then numbers the groups.
        if (bJCR || bDelay) n /= iSubModels;
        for (int c = 0; c < n; ++c) printCohort(c, -1, -1, -1, -1, sel.iCurrentBM);
    } catch (BmException& e) {
        // The exception is caught by reference and rethrown with a bare throw, so the same object
        // travels outwards and each level adds its own entry to the call path.
        e.AddCallpath("ProcessData()", "bmReportContent");
        throw;
    }

    // ---- one cohort ----
    void printCohort(int c, int iCompCohort, int iCompModel, int iRel, int iActual, int iModel)
    try {
        if (o.PrintSessionParams()) out.addSessionInfo(h);
        if (!o.PrintsAnyCohortSection()) {
            // Only the session block: one cohort group whose sections are all hidden.
            out.cohorts.AddCohortID(c, 0, "", "", "", true, -1, -1, -1, "");
            return;
        }
        // The pair test comes before the sub-model test, so a pairwise run with a second cohort
        // prints as a pair even if it is also a jump or delay run. Without a second cohort it
        // falls through to the branches below.
        if (bComparison && iCompCohort >= 0) {
            printPair(c, iCompCohort, iModel, iCompModel, iRel, iActual);
            return;
        }
        if (bJCR || bDelay) {
            printSubModels(c, iModel);
            return;
        }
        const bmCalcData& d = cohortData(c);
        const std::string sLabel = d.GetCohortLabelFull();
        // Six slots, one per possible sub-model, with -1 for a slot that shows nothing. An
        // ordinary cohort uses only the first.
        std::array<int, 6> none{-1, -1, -1, -1, -1, -1};
        // An unusable cohort still gets its row, marked with asterisks and carrying the reason. It
        // has no model, so both the row and its section keys use 0 bendmarks.
        if (!d.GetIsThisAGoodCohort()) {
            out.cohorts.AddCohortID(c, 0, "** " + sLabel, "Number of Bendmarks:  NA", d.GetCohortBadDescription(),
                                    false, -1, -1, -1, label(M::lblCohortWarningFootnote));
            none[0] = -1;
            sections({c, 0, -1, -1, -1}, c, -1, -1, -1, sLabel, {});
            return;
        }
        // Holds bendmark counts, not model indexes. The final model and the models' own counts are
        // used as they are, while the viewed model arrives as an index and needs iMin added.
        std::vector<int> models;
        const int iBest = d.GetBestFit();
        if (o.GetModelSelection() == bmPrintOptions::ALL_MODELS)
            for (int m = 0; m < d.GetNumModels(); ++m) models.push_back(d.GetModel(m).GetNumBendmarks());
        else if (o.GetModelSelection() == bmPrintOptions::FINAL_SELECTED_MODEL)
            models.push_back(iBest);
        else
            models.push_back(iModel + iMin);
        for (int b : models) {
            // The tables of one model are refreshed before its row, so that the warning label is its own.
            std::array<int, 6> sub = none;
            sub[0] = b;
            sections({c, b, -1, -1, -1}, c, b, -1, -1, sLabel, sub);
            // The row carries the same cohort and bendmark count as the keys given to sections(),
            // which is what ties the section rows to it.
            out.cohorts.AddCohortID(c, b, sLabel,
                                    "Number of Bendmarks:  " + std::to_string(b) + (b == iBest ? " (Final Selected Model)" : ""),
                                    "", true, -1, -1, -1, label(M::lblCohortWarningFootnote));
        }
    } catch (BmException& e) {
        e.AddCallpath("PrintCohort()", "bmReportContent");
        throw;
    }

    void printPair(int c, int iComp, int iModel, int iCompModel, int iRel, int iActual)
    {
        BmVector<bmCalcData*> v;
        h.GetCalcDataVector(c, iComp, &v);
        // The calc data objects handed over in the vector are owned from here on. The unique_ptrs
        // free them on return and also when an exception leaves the method.
        std::vector<std::unique_ptr<bmCalcData>> owned;
        for (uint32_t k = 0; k < v.GetNumElements(); ++k) owned.emplace_back(v.GetElement(k));
        if (owned.size() < 2) BmException::Generatef("Comparison %i of cohort %i has no pair to print.", "bmReportContent", iComp, c);
        const bmCalcData& a = *owned[0];
        const bmCalcData& b = *owned[1];
        const bool bGoodA = a.GetIsThisAGoodCohort(), bGoodB = b.GetIsThisAGoodCohort();
        const int bmA = iModel + iMin, bmB = iCompModel + iMin;
        const bool bParallelSelected = owned.back()->IsComparisonParallel();
        // Builds the text for one member of the pair. A usable cohort at its best fit of 2 gives
        // "label  Bendmark:  2^", an unusable one "** label  Bendmark:  NA". With relationship 0
        // the caret is added in either case.
        auto part = [&](const bmCalcData& d, bool bGood, int iBm) {
            const bool bHat = iRel == 0 || (bGood && iBm == d.GetBestFit());
            return std::string(bGood ? "" : "** ") + d.GetCohortLabelFull() + "  Bendmark:  " + BendmarkNumber(bGood, iBm) +
                   (bHat ? "^" : "");
        };
        std::string sCompare;
        if (!bGoodA || !bGoodB) {
            sCompare = "      Comparison:  NA";
        } else {
            const bool bCoincidence = s.GetInt(bmSession::PAIRWISE_TYPE) == bmSession::PAIRWISE_COINCIDENT;
            // The asterisk marks the relationship the run itself selected. If iRel is 1 and the
            // comparison is not parallel, both sides are false and so equal, and the text reads
            // "*Not Parallel" or "*Not Coincident".
            const bool bSelected = (iRel == 0) == bParallelSelected;
            const std::string sWord = bCoincidence ? "Coincident" : "Parallel";
            sCompare = std::string("      ") + (bSelected ? "*" : "") + (iRel == 0 ? sWord : "Not " + sWord);
        }
        std::array<int, 6> sub{bmA, bmB, -1, -1, -1, -1};
        std::string sSecond = b.GetCohortLabelFull();
        // The section titles need only the last part of the second label: "A/ B/ C" is cut to "C".
        // A label without a slash and blank is kept whole. The cohort row below still uses the
        // full label.
        const size_t slash = sSecond.rfind("/ ");
        if (slash != std::string::npos) sSecond = sSecond.substr(slash + 2);
        // The keys hold bendmark counts for both members. The tables are refreshed before the
        // cohort row is added, because that row reads its warning footnote from the refreshed
        // labels.
        sections({c, bmA, iComp, bmB, iRel}, c, bmA, iComp, iRel, a.GetCohortLabelFull(), sub, sSecond, iActual);
        // A pair with an unusable cohort prints no data table or graph: the first unusable
        // cohort's description says why, where they would stand.
        const std::string sWhy = !bGoodA ? a.GetCohortBadDescription() : !bGoodB ? b.GetCohortBadDescription() : "";
        out.cohorts.AddCohortID(c, bmA, part(a, bGoodA, bmA), part(b, bGoodB, bmB) + sCompare, sWhy, bGoodA && bGoodB,
                                iComp, bmB, iRel, label(M::lblCohortWarningFootnote));
    }

    std::string subModelName(int k) const
    {
        // The combined case must be tested first, since a run that is both jump and delay would
        // otherwise get the plain jump names.
        if (bJCR && bDelay) return gm.GetJCRDelayNonDelayName(k).GetCString();
        if (bJCR) return gm.GetJCRName(k).GetCString();
        return k == 0 ? "Delay" : "Non-Delay";
    }

    void printSubModels(int c, int iModel)
    {
        std::array<int, 6> sub{-1, -1, -1, -1, -1, -1};
        int best[6];
        gm.GetBestFitBendmarks(c, -1, best);
        // The window's choice of sub-models describes one cohort only, so it applies just when
        // that cohort alone is printed. Otherwise each sub-model is shown at its best fit.
        const bool bViewed = o.GetModelSelection() == bmPrintOptions::CURRENTLY_VIEWED_MODEL &&
                             o.GetCohortSelection() == bmPrintOptions::CURRENT_COHORT;
        // The bound of 6 matches the size of sub, best and names. The two jump arrays already hold
        // bendmark counts and are copied unchanged, while the delay values are model indexes:
        // index 1 with a minimum of 1 becomes 2 bendmarks.
        for (int k = 0; k < iSubModels && k < 6; ++k) {
            if (!bViewed) sub[k] = best[k];
            else if (bJCR && bDelay) sub[k] = sel.aiJCRDelayBM[k];
            else if (bJCR) sub[k] = k < 3 ? sel.aiJCRBM[k] : -1;
            else {
                // An unchecked series (-1) stays unshown, whatever the session's minimum.
                const int iIndex = k == 0 ? iModel : sel.iCurrentNonDelayBM;
                sub[k] = iIndex < 0 ? -1 : iIndex + iMin;
            }
        }
        bool bAllGood = true;
        std::string sModels;
        std::array<std::string, 6> names;
        for (int k = 0; k < iSubModels && k < 6; ++k) {
            // The sub-models of a group lie next to each other: with 3 sub-models, group 2
            // consists of base cohorts 6, 7 and 8.
            const bmCalcData& d = cohortData(c * iSubModels + k);
            const bool bGood = d.GetIsThisAGoodCohort();
            // This is updated before the skip below, so an unchecked series with unusable data
            // still marks the whole group as unusable.
            bAllGood = bAllGood && bGood;
            names[k] = subModelName(k);
            std::string e;
            // A series the window does not show (unchecked) is neither printed nor named.
            if (bViewed && bDelay && !bJCR && sub[k] < 0) continue;
            // A delay run yields text such as "Delay  Bendmark:  2, Non-Delay  Bendmark:  NA"; the
            // other runs yield "name: 1 Bendmark" or "name: Invalid Data".
            if (bDelay && !bJCR) e = names[k] + "  Bendmark:  " + BendmarkNumber(bGood, sub[k]);
            else if (!bGood) e = names[k] + ": Invalid Data";
            else e = names[k] + ": " + std::to_string(sub[k]) + " Bendmark" + (sub[k] == 1 ? "" : "s");
            sModels += (sModels.empty() ? "" : ", ") + e;
        }
        const bmCalcData& first = cohortData(c * iSubModels);
        // The last by-variable is left out of the label because the row stands for the whole group
        // of sub-models.
        const std::string sLabel = first.GetCohortLabelAllButLastByVar();
        sections({c, sub[0], -1, -1, -1}, c, sub[0], -1, -1, sLabel, sub, "", -1, names);
        out.cohorts.AddCohortID(c, sub[0], sLabel, sModels, bAllGood ? "" : first.GetCohortBadDescription(), bAllGood, -1,
                                -1, -1, label(M::lblCohortWarningFootnote));
    }

    // ---- the section rows of one model ----
    void sections(Keys k, int c, int b, int iComp, int iRel, const std::string& sName, std::array<int, 6> sub,
                  const std::string& sCompName = "", int iActual = -1, const std::array<std::string, 6>& names = {})
    {
        // The refresh calls get a plain array copied from sub, while the graph is given sub
        // itself.
        int ai[6];
        for (int i = 0; i < 6; ++i) ai[i] = sub[i];
        // Run before each table refresh, so that no multi-view cohorts remain from the previous
        // one and gm is attached again.
        auto link = [&]() {
            dm.ClearMultiViewCohorts();
            dm.SetOutputGraphManager(&gm);
        };
        // These pointers refer to the text of sName and sCompName and are good only until this
        // method returns.
        const char* n1 = sName.c_str();
        const char* n2 = sCompName.c_str();
        // Each section follows the same order: refresh the headless controls, check for an error,
        // then copy the rows. The rows are read from the controls themselves, so copying has to
        // follow its own refresh directly.
        if (o.PrintData()) {
            link();
            dm.RefreshDataTab(false, c, b, iComp, iRel, ai, n1, n2);
            check();
            addData(k, iComp);
        }
        if (o.PrintGraph()) addGraph(k, c, b, iComp, iRel, sub, sName, names);
        if (o.PrintModelEstimates()) {
            link();
            dm.RefreshModelTab(false, c, b, iComp, iRel, ai, n1, n2, 800);
            // Both refreshes come before the one check, so an error in either of them stops the
            // report before addModelEstimates() reads the grids.
            if (bJCR && o.PrintJumpModel()) dm.RefreshJumpTab(false, c, b, iComp, iRel, ai, n1, n2, 800);
            check();
            addModelEstimates(k);
        }
        if (o.PrintTrends()) {
            link();
            // The refresh call takes these two flags by address, but nothing here depends on them.
            bool bAPC = false, bAAPC = false;
            dm.RefreshTrendsTab(false, c, b, iComp, iRel, ai, n1, n2, 800, &bAPC, &bAAPC, iActual);
            check();
            addTrends(k);
        }
        if (o.PrintPermTests()) {
            link();
            dm.RefreshBestFitTab(false, c, b, iComp, iRel, ai, n1, n2, 800);
            check();
            addModelSelection(k, c, iRel);
        }
        // Only printPair() sets a second bendmark count in the keys; its other callers pass -1, so
        // single cohorts and sub-model groups skip this table even in a pairwise run.
        if (o.PrintComparisons() && bComparison && k.iCompBM >= 0) {
            link();
            dm.RefreshComparisonTab(false, c, b, iComp, iRel, ai, n1, n2, 800);
            check();
            for (int r = 0; r < dm.GetNumGridRows(M::dgvComparisonTestGrid); ++r) {
                auto t = [&](int col) { return text(M::dgvComparisonTestGrid, col, r); };
                out.comparison.AddComparisonTestItem(k.iCohort, k.iBM, k.iCompCohort, k.iCompBM, k.iRelationship, " ", t(0),
                                                     t(1), t(2), t(3), t(4), t(5), label(M::lblComparisonTestGridFootnote), " ");
            }
        }
    }

    // The last non-empty text seen: a caption or footnote that every printed model shares.
    static void keep(std::string& sInto, const std::string& sText)
    {
        if (!sText.empty()) sInto = sText;
    }

    void addData(Keys k, int iComp)
    {
        keep(out.m_combined.sDataAPCHeader, dm.GetGridColumnHeaderText(M::dgvDataGrid, M::DGC_APCValue));
        const bool bSecond = iComp > 0 || bDelay || iSubModels >= 2;
        const bool bThird = iSubModels >= 3;
        const M::GridControlsInvolved g = M::dgvDataGrid;
        const std::string l2 = bSecond ? label(M::lblGroup1Label) : " ";
        const std::string l3 = bSecond ? label(M::lblGroup2Label) : " ";
        const std::string l4 = bThird ? label(M::lblGroup3Label) : "";
        for (int r = 0; r < dm.GetNumGridRows(g); ++r) {
            auto t = [&](int col) { return text(g, col, r); };
            // The grid's columns 0 to 5 are always copied, 6 to 10 only with a second group and 11
            // to 15 only with a third. Columns of a missing second group become a single blank,
            // those of a missing third an empty text.
            auto t2 = [&](int col) { return bSecond ? t(col) : std::string(" "); };
            auto t3 = [&](int col) { return bThird ? t(col) : std::string(); };
            out.data.AddDataPoint(k.iCohort, k.iBM, k.iCompCohort, k.iCompBM, k.iRelationship, l2, l3, l4,
                                  bSecond ? t(M::DGC_Cohort) : std::string(" "), t(0), t(1), t(2), t(3), t(4), t(5), t2(6),
                                  t2(7), t2(8), t2(9), t2(10), t3(11), t3(12), t3(13), t3(14), t3(15));
        }
    }

    void addGraph(Keys k, int c, int b, int iComp, int iRel, const std::array<int, 6>& sub, const std::string& sName,
                  const std::array<std::string, 6>& names)
    {
        // Each picture starts from the run's empty series: a graph leaves the segment series it
        // filled behind, and a model with fewer segments would show the last one's.
        gm.CreateBaseGraph();
        // The graph manager draws into chart, to which it was given a pointer in the constructor;
        // Render() then turns that chart into a picture.
        gm.GenerateGraph(false, c, h.GetNumBaseCohorts(), iComp, iRel, b, sub, sName, names, o.UseHighResolutionGraphs());
        const QImage image = bmGraphImageWriter::Render(chart, chart.iWidth, chart.iHeight);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded in memory. A failed save raises an exception, so the report
        // cannot carry an empty or partial picture.
        if (!image.save(&buffer, "PNG"))
            BmException::Generatef("The graph of cohort %i could not be stored as a PNG picture.", "bmReportContent", c);
        out.images.AddImage(k.iCohort, k.iBM, k.iCompCohort, k.iCompBM, k.iRelationship,
                            Ledgerflow::Bytes(bytes.begin(), bytes.end()), "", " ");
    }

    template <typename Add>
    void rows(M::GridControlsInvolved g, Add add)
    {
        // Hands add() a reader for each row, so the callers can write t(col) for a cell. The
        // reader refers to g in this method and must not be kept after add() returns.
        for (int r = 0; r < dm.GetNumGridRows(g); ++r) add([&, r](int col) { return text(g, col, r); });
    }

    void addModelEstimates(Keys k)
    try {
// Expands to the five leading arguments shared by the list calls. It needs a Keys variable named k
// in scope and is undefined again after the struct.
#define BM_KEYS k.iCohort, k.iBM, k.iCompCohort, k.iCompBM, k.iRelationship
        rows(M::dgvMEModelStatGrid, [&](auto t) {
            out.stats.AddModelStatisticItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7));
        });
        rows(M::dgvMEJumpGrid, [&](auto t) {
            // The arguments are not in grid order: columns 6 and 7 go in ahead of 4 and 5. The
            // ratio rows below do the same.
            out.jump.AddJumpModelItem(BM_KEYS, t(0), t(1), t(2), t(3), t(6), t(7), t(4), t(5));
        });
        rows(M::dgvMECompRatioGrid, [&](auto t) {
            out.compRatio.AddCompRatioItem(BM_KEYS, t(0), t(1), t(2), t(3), t(6), t(7), t(4), t(5));
        });
        rows(M::dgvMEEstimatedBendmarksGrid, [&](auto t) { out.estBM.AddEstBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4)); });
        rows(M::dgvMECoeffsStdParamsGrid, [&](auto t) {
            out.stndParam.AddStndParamItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5));
        });
        rows(M::dgvMECoeffsGenParamsGrid, [&](auto t) {
            out.genParam.AddGenParamItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5));
        });
        matrix(k, M::dgvMECorrGrid, true);
        matrix(k, M::dgvMECovarGrid, false);
    } catch (BmException& e) {
        e.AddCallpath("SetModelEstimates()", "bmReportContent");
        throw;
    }

    void matrix(Keys k, M::GridControlsInvolved g, bool bCorrelation)
    {
        // A matrix grid has two leading columns followed by two halves of equal width, so 10
        // columns give (10 - 2) / 2 = 4. The largest width over all printed models is kept,
        // without the limit of ten applied below.
        if (!bCorrelation)
            out.m_combined.iMatrixColumns = std::max(out.m_combined.iMatrixColumns, (dm.GetNumGridColumns(g) - 2) / 2);
        // An item has room for ten values per half. The lower limit covers a grid without columns,
        // where the formula gives -1.
        const int n = std::min(10, std::max(0, (dm.GetNumGridColumns(g) - 2) / 2));
        rows(g, [&](auto t) {
            // The first half fills slots 0 to 9 and the second starts at 10 whatever n is. With n
            // = 4, columns 2 to 5 go to v[0] to v[3] and columns 6 to 9 to v[10] to v[13]; the
            // other slots stay empty.
            std::array<std::string, 20> v;
            for (int i = 0; i < n; ++i) {
                v[i] = t(2 + i);
                v[10 + i] = t(2 + n + i);
            }
            if (bCorrelation)
                out.corr.AddCorrMatrixBetaItem(BM_KEYS, t(0), t(1), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                               v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19]);
            else
                out.covar.AddCovarMatrixBetaItem(BM_KEYS, t(0), t(1), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                                 v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19]);
        });
    }

    void addTrends(Keys k)
    {
        // The kept texts serve the report as a whole, and an empty label does not overwrite one
        // from an earlier model.
        keep(out.m_combined.sAPCFootnote, label(M::lblTrdAPCFootnote));
        keep(out.m_combined.sAAPCFootnote, label(M::lblTrdAAPCFootnote));
        keep(out.m_combined.sAPCTitle, label(M::lblTrdAPCTitle));
        keep(out.m_combined.sAAPCTitle, label(M::lblTrdAAPCTitle));
        keep(out.m_combined.sAPCHeader, dm.GetGridColumnHeaderText(M::dgvTrdAPCGrid, M::APCCol_APC));
        keep(out.m_combined.sAAPCHeader, dm.GetGridColumnHeaderText(M::dgvTrdAAPCGrid, 4));
        rows(M::dgvTrdEstimatedBendmarksGrid, [&](auto t) { out.trendBM.AddEstBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4)); });
        // Unlike the kept texts, these are the current model's own footnotes, even if empty, and
        // they go into each of its rows.
        const std::string sAPC = label(M::lblTrdAPCFootnote), sAAPC = label(M::lblTrdAAPCFootnote);
        rows(M::dgvTrdAPCGrid, [&](auto t) {
            out.apc.AddTrendAPCItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), sAPC);
        });
        rows(M::dgvTrdAAPCGrid, [&](auto t) {
            out.aapc.AddTrendAAPCItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), sAAPC);
        });
        rows(M::dgvTrdAAPCCompGrid, [&](auto t) {
            out.aapcComp.AddTrendAAPCCompItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8));
        });
    }

    void addModelSelection(Keys k, int c, int iRel)
    try {
        rows(M::dgvModelSelectedGrid, [&](auto t) {
            out.modelSel.AddModelSelectionMethodItem(BM_KEYS, t(0), t(1), "", "", "", "", "", "", "", "");
            // In a pairwise run the same row is also added to the matching comparison list; the
            // same pattern returns for the other selection tables.
            if (bComparison)
                out.modelSelComp.AddModelSelectionMethodItem(BM_KEYS, t(0), t(1), "", "", "", "", "", "", "", "");
        });
        const int iMethod = s.GetInt(bmSession::MODEL_SELECTION);
        int iTest = iMethod;
        // With data-dependent selection the test can differ by cohort, so the cohort is asked
        // which one was used. Jump and delay runs are not asked; they keep the session's value and
        // so take the BIC branch.
        if (iMethod == bmSession::SEL_DATA_DEPENDENT && !bJCR && !bDelay) iTest = cohortData(c).GetSelectedModelSelTest();
        if (iTest == bmSession::SEL_PERMUTATION) {
            // Delay runs show the parts of the delay display choice; a jump run with delay only the first.
            const bool bPrimary = !bDelay || sel.bDelayPrimary;
            const bool bSecondary = !bDelay ? true : (!bJCR && sel.bDelaySecondary && iRel == 1);
            const std::string sNote = label(M::lblPermTabFinalSelectedModel);
            rows(M::dgvPermTestGrid, [&](auto t) {
                if (bPrimary)
                    out.perm.AddPermTestNumBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), sNote);
                if ((bComparison || bDelay) && bSecondary)
                    out.permComp.AddPermTestNumBMCompItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), sNote);
            });
        } else {
            // The session's method is passed on, not iTest, so with data-dependent selection the
            // header reads plain "BIC" and no weighted columns are filled.
            addBIC(k, iMethod);
            if (iMethod == bmSession::SEL_DATA_DEPENDENT) {
                rows(M::dgvSelectionResultsGrid, [&](auto t) {
                    out.dds.AddDDSSelResultsItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), "", "");
                    if (bComparison)
                        out.ddsComp.AddDDSSelResultsItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), "", "");
                });
            }
        }
        // Depends on its own session setting, so these rows are added whichever selection test was
        // used above.
        if (s.GetBool(bmSession::MADWD_ON)) {
            rows(M::dgvMADWDGrid, [&](auto t) {
                out.madwd.AddMADWDTestNumBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), "", "");
                if (bComparison)
                    out.madwdComp.AddMADWDTestNumBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), "", "");
            });
        }
    } catch (BmException& e) {
        e.AddCallpath("SetPermutationTabInfo()", "bmReportContent");
        throw;
    }

    void addBIC(Keys k, int iMethod)
    try {
        const bool bWeighted = iMethod == bmSession::SEL_WBIC;
        std::string sFootnote = label(M::lblBestFitFootnote1);
        if (bWeighted) sFootnote += "\n" + label(M::lblBestFitFootnote2);
        const std::string sHeader = iMethod == bmSession::SEL_BIC3 ? "BIC3" : iMethod == bmSession::SEL_MBIC ? "Modified BIC" : "BIC";
        rows(M::dgvBICGrid, [&](auto t) {
            // Columns 9 and 10 are read only for the weighted method; for the others the two
            // values are empty.
            const std::string w = bWeighted ? t(9) : "", wb = bWeighted ? t(10) : "";
            out.bic.AddBICTestNumBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), w, wb, "", sFootnote,
                                        sHeader);
            if (bComparison)
                out.bicComp.AddBICTestNumBMItem(BM_KEYS, t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), w, wb, "",
                                                sFootnote, "BIC");
        });
    } catch (BmException& e) {
        e.AddCallpath("SetBICEstimates()", "bmReportContent");
        throw;
    }
#undef BM_KEYS
};

bmReportContent::bmReportContent(const bmPrintOptions& options, bmCalcHandler& handler, const bmReportSelection& selection)
try {
    // Must come before the Filler is built, because its constructor copies this size into the
    // chart.
    m_graphSize = options.UseHighResolutionGraphs()
                      ? QSize(options.GetHighResolutionGraphWidth(), options.GetHighResolutionGraphHeight())
                      : QSize(GRAPH_WIDTH, GRAPH_HEIGHT);
    // Checked before the Filler exists, since its constructor binds a reference to the session.
    if (handler.GetSession() == nullptr) BmException::Generate("The report has no session to print.", "bmReportContent");
    registerDataSets();
    Filler f(*this, options, handler, selection);
    f.processData();
    const std::string sJob =
        JobSubmittedText(selection.bSessionPrint, selection.bSessionPrint ? 0.0 : handler.GetNumericData(bmCalcHandler::CREATION_TIME));
    // Comes last because m_combined is complete only after processData(), and while f is alive
    // because its managers are passed along.
    setParameters(options, handler, f.dm, f.gm, selection, sJob);
} catch (BmException& e) {
    // In a constructor's function-level handler the members are already destroyed, so it may use
    // only the exception and not the lists or parameters.
    e.AddCallpath("Load()", "bmReportContent");
    throw;
}

void bmReportContent::registerDataSets()
{
    // Pointers to the common base class let lists of different item types share one table. A new
    // list needs an entry here to be registered with the provider under a name.
    const std::pair<const char*, const Ledgerflow::ItemListBase*> sets[] = {
        {"SessionInfo", &session}, {"SessionByVars", &byVars}, {"CohortMainIDs", &cohorts}, {"DataPoints", &points},
        {"DataPointStringValues", &data}, {"GraphImages", &images}, {"GraphSeries", &series},
        {"ModelEstModelStatistics", &stats}, {"ModelEstJumpModel", &jump}, {"ModelEstCompRatio", &compRatio},
        {"ModelEstEstimatedBendmarks", &estBM}, {"ModelEstGeneralParam", &genParam}, {"ModelEstStandardParam", &stndParam},
        {"ModelEstCorrMatrix", &corr}, {"ModelEstCorrMatrix2", &corr2}, {"ModelEstCovarMatrix", &covar},
        {"ModelEstCovarMatrix2", &covar2}, {"TrendEstimatedBendmarks", &trendBM}, {"TrendTabAPC", &apc},
        {"TrendTabAAPC", &aapc}, {"TrendTabAAPCComp", &aapcComp}, {"PermTestNumBM", &perm},
        {"PermTestNumBMComp", &permComp}, {"BICTestNumBMItem", &bic}, {"BICTestNumBMCompItem", &bicComp},
        {"ModelSelectionMethodItem", &modelSel}, {"ModelSelectionMethodCompItem", &modelSelComp},
        {"DDSSelResultsItem", &dds}, {"DDSSelResultsCompItem", &ddsComp}, {"MADWDTestNumBMItem", &madwd},
        {"MADWDTestNumBMCompItem", &madwdComp}, {"ComparisonTabTable", &comparison}};
    for (const auto& [name, list] : sets) m_provider.Add(QString::fromLatin1(name), *list);
}

Report::RenderTree bmReportContent::Build() const
try {
    // The engine is created anew for each call and works from the stored parameters and lists, so
    // the handler given to the constructor is not used again.
    const Report::ReportEngine engine(Report::DefinitionSet::Builtin());
    return engine.Build(QString::fromLatin1(Report::kRootDefinition), m_parameters, m_provider);
} catch (BmException& e) {
    e.AddCallpath("Build()", "bmReportContent");
    throw;
}
