// A filled set of the report's lists: every row carries the cohort's keys and
// texts that name their table and row, so a dump shows where each came from.
#include "ReportFixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace Ledgerflow;

// Draws the picture in memory and encodes it as PNG, so the fixture needs no image file on disk.
// For the 765 by 431 size used by AddCohort, the line runs from (10, 421) through (382, 143) to
// (755, 215).
Bytes SamplePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage of a given size starts with uninitialized pixels, so the fill has to come
    // before the drawing.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved; a QPainter should no longer
        // be active on an image when its pixels are read.
        QPainter p(&image);
        p.setPen(QPen(Qt::darkGray, 2));
        p.drawRect(1, 1, width - 3, height - 3);
        p.setPen(QPen(Qt::blue, 3));
        p.drawLine(10, height - 10, width / 2, height / 3);
        p.drawLine(width / 2, height / 3, width - 10, height / 2);
    }
    QByteArray png;
    // The buffer writes straight into png, so png must outlive it and holds the encoded bytes once
    // save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(png.begin(), png.end());
}

// Registers each list under its data set name once, while the lists are still empty. AddSession
// and AddCohort fill the same members later, and Build hands the provider to the engine. The
// fixture's own methods put no rows into points, series, corr2 or covar2, so those names stand for
// empty sets unless a test fills them.
ReportFixture::ReportFixture()
{
    // The shared base pointer lets one array hold lists of different types. A list declared in the
    // class but left out here is not registered with the provider.
    const std::pair<const char*, const ItemListBase*> sets[] = {
        {"SessionInfo", &session}, {"SessionByVars", &byVars}, {"CohortMainIDs", &cohorts},
        {"DataPoints", &points}, {"DataPointStringValues", &data}, {"GraphImages", &images},
        {"GraphSeries", &series}, {"ModelEstModelStatistics", &stats}, {"ModelEstJumpModel", &jump},
        {"ModelEstCompRatio", &compRatio}, {"ModelEstEstimatedBendmarks", &estBM},
        {"ModelEstGeneralParam", &genParam}, {"ModelEstStandardParam", &stndParam},
        {"ModelEstCorrMatrix", &corr}, {"ModelEstCorrMatrix2", &corr2}, {"ModelEstCovarMatrix", &covar},
        {"ModelEstCovarMatrix2", &covar2}, {"TrendEstimatedBendmarks", &trendBM}, {"TrendTabAPC", &apc},
        {"TrendTabAAPC", &aapc}, {"TrendTabAAPCComp", &aapcComp}, {"PermTestNumBM", &perm},
        {"PermTestNumBMComp", &permComp}, {"BICTestNumBMItem", &bic}, {"BICTestNumBMCompItem", &bicComp},
        {"ModelSelectionMethodItem", &modelSel}, {"ModelSelectionMethodCompItem", &modelSelComp},
        {"DDSSelResultsItem", &dds}, {"DDSSelResultsCompItem", &ddsComp}, {"MADWDTestNumBMItem", &madwd},
        {"MADWDTestNumBMCompItem", &madwdComp}, {"ComparisonTabTable", &comparison}};
    for (const auto& [name, list] : sets)
        provider.Add(QString::fromLatin1(name), *list);
}

// Adds one session row and one by-variable row per entry in vars. Calling it once per cohort
// repeats both: two calls with "Sex" leave two session rows and two "Sex" rows. With empty vars
// the session row is still added.
void ReportFixture::AddSession(const TextList& vars)
{
    session.AddSessionInfo("5.0.2.0", "5.0.2.0", "/data/rates.txt", "Constant Variance (Homoscedasticity)",
                           "Provided in Data File", "Crude Rate", "Rate", " ", " ", "Rate", " ", " ", " ", "Year",
                           "No", "0", "Yes {ln(y) = xb}", 0, 3, "Grid Search", "Fit an uncorrelated errors model",
                           "2", "2", "2", "Permutation Test", "0.05", "4499", "Not Applicable", false, "None",
                           "Not Applicable", vars, false, "None", "Parametric", "Not Applicable", "", "Tab",
                           "Period", "Y", true, "Full Range", "0", " ", " ", "", "", "", "None", "0", "0", "0",
                           "Not Applicable", "Not Applicable", "Not Used");
    for (const std::string& v : vars)
        byVars.AddSessionByVar(v);
}

// Computes the text from cohort and row, so a test can work out the expected value instead of
// keeping its own table. Cohort 1, row 3 gives 10 + 2 + 0.75 = "12.75". Quarter steps fit two
// decimals exactly, so nothing is rounded. Cohorts overlap: cohort 0, row 8 and cohort 1, row 0
// are both "12.00", so pair the value with its year to tell rows apart.
QString ReportFixture::Observed(int cohort, int row)
{
    return QString::number(10.0 + 2.0 * cohort + 0.25 * row, 'f', 2);
}

void ReportFixture::AddCohort(const CohortSpec& c)
{
    // These five keys open each row added below, in this order, and tie the row to its cohort.
    const int id = c.id, bm = c.bendmarks, cid = c.comparisonId, cbm = c.comparisonBendmarks, rel = c.relationship;
    const std::string label = c.label.toStdString();
    const std::string model = "Number of Bendmarks:  " + std::to_string(bm) + " (Final Selected Model)";
    // A cohort that is not good gets a "** " label, "NA" for the model and a message, but the rows
    // below are still added for it under the plain label.
    cohorts.AddCohortID(id, bm, c.good ? label : "** " + label, c.good ? model : "Number of Bendmarks:  NA",
                        c.good ? "" : "Fewer than 3 valid data points.", c.good, cid, cbm, rel, "");
    // The numbered texts count from 1, while Year and Observed take the row from 0: i = 2 gives
    // "se-3" beside year 2002. That third row also carries the "^" explained by
    // sAPC_Footnote_DataTab, so a cohort with fewer than three points has no marked row.
    for (int i = 0; i < c.points; ++i) {
        const std::string n = std::to_string(i + 1);
        data.AddDataPoint(id, bm, cid, cbm, rel, label, "second", "third", "row-label-" + n, Year(i).toStdString(),
                          Observed(id, i).toStdString(), "se-" + n, "model-" + n, i == 2 ? "^" : " ", "apc-" + n,
                          "y2-" + n, "se2-" + n, "model2-" + n, " ", "apc2-" + n, "y3-" + n, "se3-" + n,
                          "model3-" + n, " ", "apc3-" + n);
    }
    images.AddImage(id, bm, cid, cbm, rel, SamplePng(765, 431), "", " ");
    stats.AddModelStatisticItem(id, bm, cid, cbm, rel, label, std::to_string(bm), std::to_string(c.points),
                                "4", "16", "0.125", "0.0078", "NA");
    estBM.AddEstBMItem(id, bm, cid, cbm, rel, label, "1", "2004", "2002", "2006");
    // Both parameter tables get the same four names, so the estimates "std-est" and "gen-est" tell
    // which table a printed row came from.
    for (const char* p : {"Intercept 1", "Intercept 2", "Slope 1", "Slope 2"}) {
        stndParam.AddStndParamItem(id, bm, cid, cbm, rel, label, p, "std-est", "0.01", "12.5", "< 0.001");
        genParam.AddGenParamItem(id, bm, cid, cbm, rel, label, p, "gen-est", "0.02", "6.25", "0.003");
    }
    jump.AddJumpModelItem(id, bm, cid, cbm, rel, label, "2005", "0.4", "0.1", "4.0", "0.001", "0.2", "0.6");
    compRatio.AddCompRatioItem(id, bm, cid, cbm, rel, label, "2005", "1.02", "0.0004", "1.1", "0.27", "0.98", "1.06");
    // One row per coefficient, intercepts first and then slopes. With interceptCols = 2 there are
    // four rows, and r = 2 is "Slope 1".
    for (int r = 0; r < 2 * c.interceptCols; ++r) {
        // Slots 0 to 9 hold the intercept columns and 10 to 19 the slope columns, whatever the
        // number in use. With two columns, the third row fills v[0], v[1], v[10] and v[11] with
        // "c3i1", "c3i2", "c3s1" and "c3s2". Keep interceptCols at 10 or less: beyond that rows
        // are still added, but no further columns.
        std::vector<std::string> v(20);
        for (int k = 0; k < 10; ++k) {
            v[k] = k < c.interceptCols ? "c" + std::to_string(r + 1) + "i" + std::to_string(k + 1) : "";
            v[k + 10] = k < c.interceptCols ? "c" + std::to_string(r + 1) + "s" + std::to_string(k + 1) : "";
        }
        const std::string param = r < c.interceptCols ? "Intercept " + std::to_string(r + 1)
                                                      : "Slope " + std::to_string(r - c.interceptCols + 1);
        corr.AddCorrMatrixBetaItem(id, bm, cid, cbm, rel, label, param, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                   v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18],
                                   v[19]);
        // The "v" prefix separates covariance cells from correlation cells, as in "vc3i1" against
        // "c3i1". An unused slot is empty in corr but the bare letter "v" here.
        covar.AddCovarMatrixBetaItem(id, bm, cid, cbm, rel, label, param, "v" + v[0], "v" + v[1], "v" + v[2],
                                     "v" + v[3], "v" + v[4], "v" + v[5], "v" + v[6], "v" + v[7], "v" + v[8],
                                     "v" + v[9], "v" + v[10], "v" + v[11], "v" + v[12], "v" + v[13], "v" + v[14],
                                     "v" + v[15], "v" + v[16], "v" + v[17], "v" + v[18], "v" + v[19]);
    }
    trendBM.AddEstBMItem(id, bm, cid, cbm, rel, label, "1", "trend-bm-2004", "2002", "2006");
    apc.AddTrendAPCItem(id, bm, cid, cbm, rel, label, "1", "2000", "2004", "2.5*", "1.2", "3.8", "4.1", "< 0.001", "");
    // The second segment starts where the first ends, in 2004, and runs to the last data year: 20
    // points give Year(19), which is "2019".
    apc.AddTrendAPCItem(id, bm, cid, cbm, rel, label, "2", "2004", Year(c.points - 1).toStdString(), "-0.8", "-2.0",
                        "0.4", "-1.4", "0.19", "");
    aapc.AddTrendAAPCItem(id, bm, cid, cbm, rel, label, "Full Range", "2000", Year(c.points - 1).toStdString(),
                          "0.9*", "0.2", "1.6", "2.6", "0.012", "");
    // Unlike the aapc row, the comparison row has a fixed end year that does not follow c.points.
    aapcComp.AddTrendAAPCCompItem(id, bm, cid, cbm, rel, label, "Full Range", "2000", "2019", "aapc-diff", "-0.5",
                                  "1.1", "0.7", "0.48");
    perm.AddPermTestNumBMItem(id, bm, cid, cbm, rel, label, "1", "0", "3", "2", "14", "4499", "0.0002", "0.0167",
                              "perm-footnote");
    permComp.AddPermTestNumBMCompItem(id, bm, cid, cbm, rel, label, "1", "0", "3", "2", "14", "4499", "0.4",
                                      "0.0167", "");
    // Three models per cohort, with 0, 1 and 2 bendmarks. The parameter count 2 + 2 * m gives 2, 4
    // and 6, and appending the digit makes the values "-4.10", "-4.11" and "-4.12". The comparison
    // list uses "-3.9" and "bic3c-" so its rows can be told apart.
    for (int m = 0; m <= 2; ++m) {
        const std::string ms = std::to_string(m);
        bic.AddBICTestNumBMItem(id, bm, cid, cbm, rel, label, ms, ms, std::to_string(c.points), std::to_string(2 + 2 * m),
                                "16", "0.13", "-4.1" + ms, "bic3-" + ms, "w-" + ms, "wt-" + ms, "", "bic-footnote",
                                "BIC");
        bicComp.AddBICTestNumBMItem(id, bm, cid, cbm, rel, label, ms, ms, "20", "4", "16", "0.13", "-3.9" + ms,
                                    "bic3c-" + ms, "", "", "", "", "BIC");
    }
    // These rows carry "Method" where most other tables have the cohort label.
    modelSel.AddModelSelectionMethodItem(id, bm, cid, cbm, rel, "Method", "Permutation Test", "", "", "", "", "",
                                         "", "", "");
    modelSelComp.AddModelSelectionMethodItem(id, bm, cid, cbm, rel, "Method", "BIC (comparison)", "", "", "", "",
                                             "", "", "", "");
    dds.AddDDSSelResultsItem(id, bm, cid, cbm, rel, label, "1", "2", "0.5", "0.7", "0.7", "0.2", "BIC", "1", "", "");
    ddsComp.AddDDSSelResultsItem(id, bm, cid, cbm, rel, label, "1", "1", "0.1", "0.3", "0.3", "0.2", "BIC3",
                                 "dds-comp", "", "");
    madwd.AddMADWDTestNumBMItem(id, bm, cid, cbm, rel, label, "1", "1", "2.5", "-0.8", "3.3", "0.5", "Pass", "", "");
    madwdComp.AddMADWDTestNumBMItem(id, bm, cid, cbm, rel, label, "1", "1", "2.5", "-0.8", "3.3", "0.5",
                                    "madwd-comp", "", "");
    // The report window fills the comparison rows only for a comparison pair.
    if (cid >= 0)
        comparison.AddComparisonTestItem(id, bm, cid, cbm, rel, " ", "1", "4", "32", "4499", "0.21", "0.05",
                                     "cmp-footnote", " ");
}

// Parameters for the full report, as text. Tests take this map and change single entries, so a
// changed default here reaches each of them.
std::map<QString, QString> ReportFixture::AllShown()
{
    std::map<QString, QString> p;
    // For these flags "true" means leave out, despite names like bShowGraph, so "false" prints the
    // section. bComparisonRun works the same way: "false" keeps the comparison tables.
    for (const char* hidden : {"bShowDataTab", "bShowGraph", "bShowPermutations", "bShowComparison",
                               "bModEstModelStats", "bModEstEstimateBMs", "bModEstRegCoeff", "bModEstCovMatrix",
                               "bModEstCorrMatrix", "bTrendsEstBMs", "bTrendsAPC", "bTrendsAAPC",
                               "bShowSessionInfo", "bComparisonRun", "bShowAAPC", "bShowModelEstTabInfo",
                               "bShowTrendTabInfo", "bShowBIC", "bShowSE", "bDelayBothRun", "bModEstJumpModel",
                               "bModEstCompRatio", "bShowWBICReport"})
        p[QString::fromLatin1(hidden)] = QStringLiteral("false");
    // These flags read the plain way round: "true" shows the column or text. Putting a name in the
    // wrong loop reverses its effect.
    for (const char* shown : {"bLogTrans", "bShowCohortRowLabel", "bShowColumn2", "bShowColumn3",
                              "bShowComparabilityGridFootnoteText4", "bModEstGenParamShowFootnote", "bShowBIC3Col"})
        p[QString::fromLatin1(shown)] = QStringLiteral("true");
    // Ten of each kind matches the ten intercept and ten slope slots AddCohort fills per matrix
    // row.
    p["iNumInterceptCols"] = p["iNumSlopeCols"] = QStringLiteral("10");
    p["Report_Title"] = QStringLiteral("Bendmark Output - /data/rates.bmo");
    p["Report_Title2"] = QStringLiteral("Dummy Title 2");
    p["sAPC_Footnote"] = QStringLiteral("* Indicates that the APC is significantly different from zero.");
    p["sAAPC_Footnote"] = QStringLiteral("* Indicates that the AAPC is significantly different from zero.");
    p["sComparisonTabTableTitle"] = QStringLiteral("Test of Parallelism");
    p["sAPC_Footnote_DataTab"] = QStringLiteral("^ Indicates a bendmark.");
    p["sProgram_Version"] = QStringLiteral("Bendmark - 5.0.2.0");
    p["sJobSubmitted"] = QStringLiteral("Job Submitted:  03/14/2026 09:26:53");
    p["sCohort1ObservedYValue"] = QStringLiteral("Observed Rate");
    p["sCohort1ModeledYValue"] = QStringLiteral("Modeled Rate");
    p["sCohort2ObservedYValue"] = QStringLiteral("Observed 2");
    p["sCohort2ModeledYValue"] = QStringLiteral("Modeled 2");
    p["sCohort3ObservedYValue"] = QStringLiteral("Observed 3");
    p["sCohort3ModeledYValue"] = QStringLiteral("Modeled 3");
    p["sComparabilityGridFootnoteText3"] = QStringLiteral("cr-footnote-3");
    p["sJumpModelFootnoteText1"] = QStringLiteral("jump-footnote-1");
    p["sModEstGenParamFootnoteText1"] = QStringLiteral("genparam-footnote");
    p["sAPC_Title"] = QStringLiteral("Annual Percent Change (APC)");
    p["sAAPC_Title"] = QStringLiteral("Average Annual Percent Change (AAPC)");
    p["sAPC_Header"] = QStringLiteral("APC");
    p["sAAPC_Header"] = QStringLiteral("AAPC");
    p["sDataAPC_Header"] = QStringLiteral("APC");
    return p;
}

// Starts from AllShown and turns the sections off by name prefix, so a new flag with one of these
// prefixes is covered without a change here.
std::map<QString, QString> ReportFixture::SessionOnly()
{
    std::map<QString, QString> p = AllShown();
    // The binding is a reference, so assigning value changes the map itself. The plain-way flags
    // with these prefixes, such as bShowColumn2, are already "true" and stay so.
    for (auto& [name, value] : p) {
        if (name.startsWith(QLatin1String("bShow")) || name.startsWith(QLatin1String("bModEst")) ||
            name.startsWith(QLatin1String("bTrends")))
            value = QStringLiteral("true");
    }
    // Must follow the loop, which has just set this flag to "true" through its bShow prefix.
    p["bShowSessionInfo"] = QStringLiteral("false");
    // No prefix in the loop matches this name, so it is set by hand.
    p["bComparisonRun"] = QStringLiteral("true");
    p["sJobSubmitted"] = QStringLiteral(" ");
    return p;
}

// Sets up an engine for each call, so one fixture can be built several times with different
// parameters. Add the session and cohort rows before calling it.
Report::RenderTree ReportFixture::Build(const std::map<QString, QString>& params)
{
    return Report::ReportEngine(Report::DefinitionSet::Builtin()).Build(Report::kRootDefinition, params, provider);
}
