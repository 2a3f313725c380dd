// The report engine: render trees of the report's edge cases against
// reviewed goldens, every flag's polarity, parameter conversion and the
// provider's data sets.
#include "ReportFixture.h"

#include "foundation/BmException.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace Report;

namespace {

// Compares with tests/report/data/<name>.txt. With BM_WRITE_GOLDENS set the
// file is written instead, to be reviewed line by line before it is kept.
void ExpectGolden(const QString& dump, const char* name)
{
    const QString path = QStringLiteral(BM_TEST_DATA_DIR "/") + QLatin1String(name) + QStringLiteral(".txt");
    // In write mode the helper returns before comparing, so the test passes whatever the dump
    // holds, as long as the file can be opened. A run without the variable does the checking.
    if (qEnvironmentVariableIsSet("BM_WRITE_GOLDENS")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dump.toUtf8());
        return;
    }
    QFile in(path);
    // ASSERT returns from this helper and not from the test that called it, so a check placed
    // after ExpectGolden would still run when the file is missing.
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(dump.toStdString(), QString::fromUtf8(in.readAll()).toStdString());
}

std::string BuildError(ReportFixture& f, const std::map<QString, QString>& params)
{
    try {
        f.Build(params);
    } catch (const BmException& e) {
        return e.GetErrorMessage();
    }
    return "built";
}

}  // namespace

// Only model estimates and trends printed, for a model without bendmarks
// beside one with a bendmark.
TEST(ReportEngine, ZeroBendmarkModelPrintsNoEstimatedBendmarkTables)
{
    ReportFixture f;
    f.AddCohort({.id = 0, .bendmarks = 0, .label = "Sex = Female"});
    f.AddCohort({.id = 1, .bendmarks = 1, .label = "Sex = Male"});
    auto p = ReportFixture::AllShown();
    // For these flags "true" hides the part, in spite of names like bShowDataTab.
    // bModEstEstimateBMs and bTrendsEstBMs are not in the list and stay as AllShown sets them, so
    // no flag accounts for a bendmark table missing from cohort 0. Cohort 1 is the contrast.
    for (const char* off : {"bShowDataTab", "bShowGraph", "bShowPermutations", "bShowSessionInfo",
                            "bComparisonRun", "bModEstRegCoeff", "bModEstCovMatrix", "bModEstCorrMatrix",
                            "bModEstJumpModel", "bModEstCompRatio", "bTrendsAPC", "bTrendsAAPC"})
        p[off] = "true";
    ExpectGolden(f.Dump(p), "zero_bendmarks");
}

TEST(ReportEngine, ThreeInterceptColumnsHideColumnsFourToTenOfBothMatrices)
{
    ReportFixture f;
    // Two bendmarks divide the line into three segments, which agrees with interceptCols = 3. The
    // rows and the parameters iNumInterceptCols and iNumSlopeCols are set separately in this test
    // and have to be kept in step.
    f.AddCohort({.id = 0, .bendmarks = 2, .label = "All", .interceptCols = 3});
    auto p = ReportFixture::AllShown();
    for (const char* off : {"bShowDataTab", "bShowGraph", "bShowPermutations", "bShowSessionInfo",
                            "bComparisonRun", "bModEstModelStats", "bModEstEstimateBMs", "bModEstRegCoeff",
                            "bModEstJumpModel", "bModEstCompRatio", "bTrendsEstBMs", "bTrendsAPC", "bTrendsAAPC"})
        p[off] = "true";
    p["iNumInterceptCols"] = p["iNumSlopeCols"] = "3";
    ExpectGolden(f.Dump(p), "three_intercept_columns");
}

TEST(ReportEngine, SessionOnlyPrintShowsTheSessionBlockAndHidesEverySection)
{
    ReportFixture f;
    f.AddSession({});
    // The cohort gives the sections something to print, so the golden shows that the parameters
    // hide them and not that rows were lacking.
    f.AddCohort({.id = 0, .bendmarks = 0, .label = "All"});
    ExpectGolden(f.Dump(ReportFixture::SessionOnly()), "session_only");
}

// The report window adds a session row per printed cohort; one block prints.
TEST(ReportEngine, TwoCohortsWithSessionParametersShowTheSessionBlockOnce)
{
    ReportFixture f;
    f.AddSession({"Sex", "Race"});
    f.AddCohort({.id = 0, .bendmarks = 1, .label = "Sex = Female", .points = 3});
    f.AddSession({"Sex", "Race"});
    f.AddCohort({.id = 1, .bendmarks = 1, .label = "Sex = Male", .points = 3});
    auto p = ReportFixture::AllShown();
    // The binding is a reference because the assignment must reach the map itself. The bModEst
    // prefix also catches bModEstGenParamShowFootnote, the one flag among these for which "true"
    // means shown.
    for (auto& [name, value] : p)
        if (name.startsWith("bModEst") || name.startsWith("bTrends"))
            value = "true";
    for (const char* off : {"bShowGraph", "bShowPermutations", "bComparisonRun", "bShowModelEstTabInfo"})
        p[off] = "true";
    // These hide with "false", the opposite of the group above.
    for (const char* off : {"bShowCohortRowLabel", "bShowColumn2", "bShowColumn3"})
        p[off] = "false";
    ExpectGolden(f.Dump(p), "two_cohorts_session_once");
}

// Each flag against its own row of the report format: the text that hiding
// removes. Six "bShow..." flags are "true" when their part is shown, so they
// hide with "false".
TEST(ReportEngine, EveryFlagHidesItsPartWithItsOwnPolarity)
{
    struct Case {
        const char* flag;
        const char* hidingValue;
        const char* gone;      // in the dump with every part shown, not with the flag set
        const char* appears;   // the reverse, where the flag swaps two parts
    };
    // One row per text that has to vanish, so a flag with several parts has several rows. Where
    // the same value prints twice the texts differ: "trend-bm-2004" marks the trends' bendmark
    // row, and "2004" with its two neighbours the one among the model estimates. That way a row
    // shows whether its own flag did the hiding.
    const Case cases[] = {
        {"bShowDataTab", "true", "caption \"Data\"", nullptr},
        {"bShowGraph", "true", "image ", nullptr},
        {"bShowPermutations", "true", "caption \"Information Criteria\"", nullptr},
        {"bShowPermutations", "true", "caption \"Model Selection\"", nullptr},
        {"bShowPermutations", "true", "caption \"Data-Dependent Selection\"", nullptr},
        {"bShowPermutations", "true", "caption \"MADWD Screening\"", nullptr},
        {"bModEstModelStats", "true", "caption \"Model Statistics\"", nullptr},
        {"bModEstEstimateBMs", "true", "\"2004\" | \"2002\" | \"2006\"", nullptr},
        {"bModEstRegCoeff", "true", "caption \"Regression Coefficients (Standard Parameterization)\"", nullptr},
        {"bModEstRegCoeff", "true", "caption \"Regression Coefficients (General Parameterization)\"", nullptr},
        {"bModEstCovMatrix", "true", "caption \"Covariance Matrix of the Coefficients\"", nullptr},
        {"bModEstCorrMatrix", "true", "caption \"Correlation Matrix of the Coefficients\"", nullptr},
        {"bModEstJumpModel", "true", "caption \"Jump Model\"", nullptr},
        {"bModEstCompRatio", "true", "caption \"Comparability Ratio\"", nullptr},
        {"bTrendsEstBMs", "true", "trend-bm-2004", nullptr},
        {"bTrendsAPC", "true", "caption \"Annual Percent Change (APC)\"", nullptr},
        {"bTrendsAAPC", "true", "caption \"Average Annual Percent Change (AAPC)\"", nullptr},
        {"bTrendsAAPC", "true", "caption \"AAPC Comparison\"", nullptr},
        {"bShowSessionInfo", "true", "caption \"Session Information\"", nullptr},
        {"bComparisonRun", "true", "caption \"AAPC Comparison\"", nullptr},
        {"bComparisonRun", "true", "caption \"Information Criteria (Comparison)\"", nullptr},
        {"bComparisonRun", "true", "caption \"Model Selection (Comparison)\"", nullptr},
        {"bComparisonRun", "true", "dds-comp", nullptr},
        {"bComparisonRun", "true", "madwd-comp", nullptr},
        {"bShowAAPC", "true", "apc-1", nullptr},
        {"bShowAAPC", "true", "apc2-1", nullptr},
        {"bShowAAPC", "true", "^ Indicates a bendmark.", nullptr},
        {"bShowModelEstTabInfo", "true", "caption \"Model Statistics\"", nullptr},
        {"bShowModelEstTabInfo", "true", "caption \"Covariance Matrix of the Coefficients\"", nullptr},
        {"bShowBIC", "true", "caption \"Information Criteria\"", "caption \"Permutation Tests\""},
        {"bShowSE", "true", "se-1", nullptr},
        {"bShowSE", "true", "se3-1", nullptr},
        {"bDelayBothRun", "true", "caption \"AAPC Comparison\"", nullptr},
        {"bShowCohortRowLabel", "false", "row-label-1", nullptr},
        {"bShowColumn2", "false", "y2-1", nullptr},
        {"bShowColumn2", "false", "caption \"Cohort 2: second\"", nullptr},
        {"bShowColumn3", "false", "y3-1", nullptr},
        {"bShowComparabilityGridFootnoteText4", "false", "use the variance given in the session", nullptr},
        {"bModEstGenParamShowFootnote", "false", "genparam-footnote", nullptr},
        {"bShowBIC3Col", "false", "bic3-0", nullptr},
        {"bShowWBICReport", "true", "caption \"Weighted BIC\"", nullptr},
    };
    ReportFixture f;
    f.AddSession({"Sex"});
    // Comparison id 1 with relationship 1 brings the comparison tables into the full dump, where
    // the rows on bComparisonRun and bDelayBothRun need them.
    f.AddCohort({.id = 0, .bendmarks = 1, .comparisonId = 1, .comparisonBendmarks = 1, .relationship = 1});
    const auto shown = ReportFixture::AllShown();
    const std::string all = f.Dump(shown).toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " " + c.gone);
        auto p = shown;
        p[c.flag] = c.hidingValue;
        const std::string flagged = f.Dump(p).toStdString();
        // The text must be in the full dump first. Without this, a misspelt text or a part the
        // fixture does not fill would pass the next check for the wrong reason.
        EXPECT_NE(all.find(c.gone), std::string::npos);
        EXPECT_EQ(flagged.find(c.gone), std::string::npos);
        // Set for bShowBIC alone: "true" there takes away the information criteria and puts the
        // permutation tests in their place, so the new text must be absent before and present
        // after.
        if (c.appears) {
            EXPECT_EQ(all.find(c.appears), std::string::npos);
            EXPECT_NE(flagged.find(c.appears), std::string::npos);
        }
    }
    // The permutation tests show when no information criterion is used; their
    // comparison table needs relationship 1 and no comparison-run flag.
    auto perm = shown;
    perm["bShowBIC"] = "true";
    EXPECT_NE(f.Dump(perm).indexOf("caption \"Permutation Tests (Comparison)\""), -1);
    perm["bComparisonRun"] = "true";
    EXPECT_EQ(f.Dump(perm).indexOf("caption \"Permutation Tests (Comparison)\""), -1);
    // The second matrix tables hide when the run is a comparison run.
    f.corr2.AddCorrMatrixBetaItem(0, 1, 1, 1, 1, "All", "Intercept 1", "m2", "", "", "", "", "", "", "", "", "", "",
                                  "", "", "", "", "", "", "", "", "");
    // The second-model row joined the fixture after the text in "all" was taken, so the report has
    // to be dumped again to contain it.
    EXPECT_NE(f.Dump(shown).indexOf("(Second Model)"), -1);
    auto comparisonRun = shown;
    comparisonRun["bComparisonRun"] = "true";
    EXPECT_EQ(f.Dump(comparisonRun).indexOf("(Second Model)"), -1);
    // Flags the definitions pass on but hide nothing with.
    for (const char* flag : {"bShowTrendTabInfo", "bShowComparison", "bLogTrans"}) {
        // Turns over whichever value AllShown gives, so the loop needs no knowledge of each flag's
        // polarity. The comparison is with a fresh dump and not with "all", which lacks the
        // second-model row.
        auto p = shown;
        p[flag] = p[flag] == "true" ? "false" : "true";
        EXPECT_EQ(f.Dump(p), f.Dump(shown)) << flag;
    }
}

TEST(ReportEngine, ComparisonTablesNeedARelationshipAboveZero)
{
    ReportFixture f;
    // The cohort has the comparison id and bendmark count of the flag test but relationship 0,
    // which is enough to drop the comparison tables.
    f.AddCohort({.id = 0, .bendmarks = 1, .comparisonId = 1, .comparisonBendmarks = 1, .relationship = 0});
    const std::string dump = f.Dump(ReportFixture::AllShown()).toStdString();
    EXPECT_EQ(dump.find("(Comparison)"), std::string::npos);
    // Searched for separately, as the caption "AAPC Comparison" has no parentheses and the check
    // before would miss it.
    EXPECT_EQ(dump.find("AAPC Comparison"), std::string::npos);
    EXPECT_NE(dump.find("caption \"Test of Parallelism\""), std::string::npos);
}

TEST(ReportEngine, AnInvalidCohortPrintsItsFootnoteInPlaceOfTheDataTable)
{
    ReportFixture f;
    // The cohort is given one bendmark, yet its line must read NA: being marked as not good
    // overrides the count.
    f.AddCohort({.id = 0, .bendmarks = 1, .label = "Race = Other", .good = false});
    const std::string dump = f.Dump(ReportFixture::AllShown()).toStdString();
    EXPECT_NE(dump.find("heading 2 \"** Race = Other\""), std::string::npos);
    EXPECT_NE(dump.find("text \"Number of Bendmarks:  NA\""), std::string::npos);
    // Under the cohort's heading, and in the data and graph sections in
    // place of what they cannot show.
    EXPECT_NE(dump.find("text \"Number of Bendmarks:  NA\"\n  note \"Fewer than 3 valid data points.\""),
              std::string::npos);
    EXPECT_NE(dump.find("section DataTabSubReportThreeColumn\n    note \"Fewer than 3 valid data points.\""),
              std::string::npos);
    // The same note also stands under the heading and in the data section, so the search is
    // limited to the graph section. If no section follows, find gives npos and the length npos -
    // graph is far larger than the text left, which substr cuts at the end. A start of npos would
    // make substr throw, hence the ASSERT below.
    const std::size_t graph = dump.find("section GraphImageSubReport\n");
    ASSERT_NE(graph, std::string::npos);
    const std::string graphSection = dump.substr(graph, dump.find("  section ", graph + 1) - graph);
    EXPECT_NE(graphSection.find("    note \"Fewer than 3 valid data points.\""), std::string::npos) << graphSection;
    EXPECT_EQ(dump.find("caption \"Data\""), std::string::npos);
}

TEST(ReportEngine, ParameterTextsAreCheckedAgainstTheirTypes)
{
    ReportFixture f;
    f.AddCohort({});
    auto p = ReportFixture::AllShown();
    // Parameters arrive as texts and are converted to the type the root definition declares. The
    // message gives the accepted range, that of a 32-bit signed int.
    p["iNumInterceptCols"] = "three";
    EXPECT_EQ(BuildError(f, p),
              "Report parameter \"iNumInterceptCols\" (value=\"three\") is not an int in [-2147483648, 2147483647]");
    p = ReportFixture::AllShown();
    p["bShowGraph"] = "yes";
    EXPECT_EQ(BuildError(f, p), "Report parameter \"bShowGraph\" (value=\"yes\") is not a bool: \"true\" or \"false\" expected");
    p = ReportFixture::AllShown();
    p["bShowGraph"] = " True ";  // the case and blanks of a bool text do not matter
    EXPECT_EQ(BuildError(f, p), "built");
    // The map still holds " True ", which was just accepted, so the missing parameter is the sole
    // error. No default is filled in for it.
    p.erase("bShowWBICReport");
    EXPECT_EQ(BuildError(f, p), "Report parameter \"bShowWBICReport\" of report definition \"CohortBase\" was not given");
    p = ReportFixture::AllShown();
    // All declared parameters are present here, so what is refused is the extra name. One so close
    // to bShowWBICReport must not be ignored silently.
    p["bShowWBIC"] = "true";
    EXPECT_EQ(BuildError(f, p), "Report definition \"CohortBase\" has no parameter \"bShowWBIC\" (value=\"true\")");
}

TEST(ReportEngine, EverySubreportAsksTheProviderForItsDataSets)
{
    // Wraps a working fixture and notes each request before forwarding it, so the engine gets real
    // data while the test learns which definition asked for which name.
    struct Recorder : DataSetProvider {
        ReportFixture fixture;
        std::vector<std::pair<QString, QString>> asked;
        const Ledgerflow::ItemListBase* DataSet(const QString& def, const QString& name) override
        {
            asked.emplace_back(def, name);
            return fixture.provider.DataSet(def, name);
        }
    } recorder;
    recorder.fixture.AddSession({});
    recorder.fixture.AddCohort({});
    ReportEngine(DefinitionSet::Builtin()).Build(kRootDefinition, ReportFixture::AllShown(), recorder);
    // Counts exact pairs of definition and data set. The expected 1 rejects a repeated request as
    // well as a missing one.
    auto askedFor = [&](const char* def, const char* name) {
        return std::count(recorder.asked.begin(), recorder.asked.end(),
                          std::make_pair(QString::fromLatin1(def), QString::fromLatin1(name)));
    };
    EXPECT_EQ(askedFor("CohortBase", "GraphSeries"), 1);
    EXPECT_EQ(askedFor("SessionInfoSubRpt", "SessionInfo"), 1);
    EXPECT_EQ(askedFor("ModelSelMethodTabSubReport", "ModelSelectionMethodCompItem"), 1);
    EXPECT_EQ(askedFor("ModelEstCorrMatrixSubReport", "ModelEstCovarMatrix2"), 1);
    EXPECT_EQ(askedFor("TrendTabSubReport", "TrendTabAAPCComp"), 1);

    // A missing data set, or one of another item type, is an error naming it.
    MapDataSetProvider partial;
    Ledgerflow::Cohort_List_Main cohorts;
    // This list is empty yet counts as provided: the error names SessionInfo and not
    // CohortMainIDs.
    partial.Add("CohortMainIDs", cohorts);
    try {
        ReportEngine(DefinitionSet::Builtin()).Build(kRootDefinition, ReportFixture::AllShown(), partial);
        // Reached when the build did not throw. Without it the catch block would be skipped and
        // the test would pass.
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Data set \"SessionInfo\" of report definition \"CohortBase\" was not provided");
    }
    ReportFixture f;
    // Puts the information-criteria list under a name whose data set needs
    // ModelSelectionMethodItem rows. The name is known, so the refusal rests on the item type.
    f.provider.Add("ModelSelectionMethodCompItem", f.bic);
    f.AddCohort({});
    try {
        f.Build(ReportFixture::AllShown());
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(),
                     "Data set \"ModelSelectionMethodCompItem\" of report definition \"ModelSelMethodTabSubReport\" "
                     "holds rows of Ledgerflow::BICTestNumBMItem, the definition needs "
                     "Ledgerflow::ModelSelectionMethodItem");
    }
}

TEST(ReportEngine, TextFromFilesStaysPlainText)
{
    ReportFixture f;
    // The label holds both tags and an entity, and the entity must come out as its same five
    // characters: a bare ampersand would mean the text had been read as markup, a longer form that
    // it had been escaped.
    f.AddCohort({.label = "<b>Age &amp; 65+</b>"});
    auto p = ReportFixture::AllShown();
    p["Report_Title"] = "<i>Title</i>";
    const std::string dump = f.Dump(p).toStdString();
    EXPECT_NE(dump.find("heading 1 \"<i>Title</i>\""), std::string::npos);
    EXPECT_NE(dump.find("heading 2 \"<b>Age &amp; 65+</b>\""), std::string::npos);
}
