// The report definitions: all of them load, every name they use exists, the
// root has the forty-nine parameters with their types, and a definition that
// names what does not exist is refused when it is loaded.
#include "report/ReportDefinitionSet.h"

#include "foundation/BmException.h"
#include "ledgerflow/Items.h"

#include <gtest/gtest.h>

using namespace Report;

// QStringList equality compares order as well as content, so Names() has to return exactly this
// sequence. It is a case-sensitive ascending order: "DDSSelectionResultsSubReport" precedes
// "DataTabSubReportThreeColumn" because 'D' sorts before 'a'. A new definition is entered at its
// sorted place, not at the end.
TEST(ReportDefinitions, AllFourteenLoadWithTheirNames)
{
    const DefinitionSet& set = DefinitionSet::Builtin();
    const QStringList expected{"BICTestTabSubReport",      "CohortBase",
                               "ComparisonTabSubReport",   "DDSSelectionResultsSubReport",
                               "DataTabSubReportThreeColumn", "GraphImageSubReport",
                               "MADWDTestTabSubReport",    "ModelEstCorrMatrixSubReport",
                               "ModelEstGenParamSubReport", "ModelSelMethodTabSubReport",
                               "PermTestTabSubReport",     "SessionInfoSubRpt",
                               "TrendTabSubReport",        "WBICTabSubReport"};
    EXPECT_EQ(set.Names(), expected);
}

// Parameters are compared by position, so reordering the root's parameters fails here even when
// their names and types are unchanged.
TEST(ReportDefinitions, RootHasItsParametersWithTheirTypes)
{
    // From the report format's parameter list: b... bool but the two jump
    // texts, i... int, the rest text.
    const char* const names[] = {
        "bShowDataTab", "Report_Title", "Report_Title2", "bShowGraph", "bShowPermutations", "bShowComparison",
        "bModEstModelStats", "bModEstEstimateBMs", "bModEstRegCoeff", "bModEstCovMatrix", "bModEstCorrMatrix",
        "bTrendsEstBMs", "bTrendsAPC", "bTrendsAAPC", "bShowSessionInfo", "bComparisonRun", "bShowAAPC",
        "bShowModelEstTabInfo", "bShowTrendTabInfo", "sAPC_Footnote", "sAAPC_Footnote",
        "sComparisonTabTableTitle", "sAPC_Footnote_DataTab", "sProgram_Version", "sJobSubmitted", "bShowBIC",
        "bShowSE", "bLogTrans", "bDelayBothRun", "bModEstJumpModel", "bModEstCompRatio", "bShowCohortRowLabel",
        "bShowColumn2", "bShowColumn3", "iNumInterceptCols", "iNumSlopeCols", "sCohort1ObservedYValue",
        "sCohort1ModeledYValue", "sCohort2ObservedYValue", "sCohort2ModeledYValue", "sCohort3ObservedYValue",
        "sCohort3ModeledYValue", "sComparabilityGridFootnoteText3", "bShowComparabilityGridFootnoteText4",
        "sJumpModelFootnoteText1", "bModEstGenParamShowFootnote", "sModEstGenParamFootnoteText1",
        "bShowBIC3Col", "bShowWBICReport",
        // The trends tables' captions and the Data table's APC header, as the window's tables
        // show them (the run's interval word; "Slope" for a model that is not log-linear).
        "sAPC_Title", "sAAPC_Title", "sAPC_Header", "sAAPC_Header", "sDataAPC_Header"};
    const Definition& root = DefinitionSet::Builtin().Get(kRootDefinition);
    // Stops on a count mismatch, because the loop below indexes root.parameters with positions of
    // the names array and would run past the end of a shorter list.
    ASSERT_EQ(root.parameters.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const QString name = QString::fromLatin1(names[i]);
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(root.parameters[i].name, name);
        // Text is the starting value, so names with neither prefix, such as Report_Title, keep it.
        // iNumSlopeCols becomes Int and bShowSE becomes Bool, while bModEstJumpModel and
        // bModEstCompRatio begin with b but stay Text.
        FieldType expected = FieldType::Text;
        if (name.startsWith('i'))
            expected = FieldType::Int;
        else if (name.startsWith('b') && name != "bModEstJumpModel" && name != "bModEstCompRatio")
            expected = FieldType::Bool;
        EXPECT_EQ(root.parameters[i].type, expected);
    }
}

// Data sets and item types of every definition, with the field counts the
// format gives where it gives one.
TEST(ReportDefinitions, DataSetsBindTheirItemTypes)
{
    struct Case {
        const char* definition;
        const char* dataSet;
        const char* itemType;
        std::size_t fields;  // 0: all of the item's fields
    };
    // Besides the bindings, this list fixes how many data sets each definition has, so a data set
    // added to a definition needs a row here. One item type can be bound with different field
    // subsets: SessionPrintInfo has 31 fields in CohortBase and 56 in SessionInfoSubRpt.
    const Case cases[] = {
        {"CohortBase", "CohortMainIDs", "Cohort_ID_Info", 0},
        {"CohortBase", "SessionInfo", "SessionPrintInfo", 31},
        {"CohortBase", "SessionByVars", "Session_ByVar", 0},
        {"CohortBase", "GraphImages", "GraphImageItem", 0},
        {"CohortBase", "DataPointStringValues", "DataPoint_S", 25},
        {"CohortBase", "ModelEstGeneralParam", "GeneralParameterization", 0},
        {"CohortBase", "DataPoints", "DataPoint", 0},
        {"CohortBase", "GraphSeries", "Series_DataPoint", 0},
        {"DataTabSubReportThreeColumn", "DataPointStringValues", "DataPoint_S", 25},
        {"GraphImageSubReport", "GraphImages", "GraphImageItem", 0},
        {"ModelEstGenParamSubReport", "ModelEstGeneralParam", "GeneralParameterization", 0},
        {"ModelEstGenParamSubReport", "ModelEstStandardParam", "StandardParameterization", 0},
        {"ModelEstGenParamSubReport", "ModelEstModelStatistics", "ModelStatistics", 0},
        {"ModelEstGenParamSubReport", "ModelEstJumpModel", "JumpModel", 0},
        {"ModelEstGenParamSubReport", "ModelEstCompRatio", "CompRatio", 0},
        {"ModelEstGenParamSubReport", "ModelEstEstimatedBendmarks", "EstimatedBendmarks", 0},
        {"ModelEstCorrMatrixSubReport", "ModelEstCorrMatrix", "CorrMatrixBeta", 0},
        {"ModelEstCorrMatrixSubReport", "ModelEstCorrMatrix2", "CorrMatrixBeta", 0},
        {"ModelEstCorrMatrixSubReport", "ModelEstCovarMatrix", "CovarMatrixBeta", 0},
        {"ModelEstCorrMatrixSubReport", "ModelEstCovarMatrix2", "CovarMatrixBeta", 0},
        {"TrendTabSubReport", "TrendEstimatedBendmarks", "TrendEstimatedBendmarks", 0},
        {"TrendTabSubReport", "TrendTabAPC", "TrendAPCItem", 0},
        {"TrendTabSubReport", "TrendTabAAPC", "TrendAAPCItem", 0},
        {"TrendTabSubReport", "TrendTabAAPCComp", "TrendAAPCCompItem", 0},
        {"PermTestTabSubReport", "PermTestNumBM", "PermTestNumBMItem", 0},
        {"PermTestTabSubReport", "PermTestNumBMComp", "PermTestNumBMCompItem", 0},
        {"BICTestTabSubReport", "BICTestNumBMItem", "BICTestNumBMItem", 19},
        {"BICTestTabSubReport", "BICTestNumBMCompItem", "BICTestNumBMItem", 19},
        {"WBICTabSubReport", "BICTestNumBMItem", "BICTestNumBMItem", 18},
        {"WBICTabSubReport", "BICTestNumBMCompItem", "BICTestNumBMItem", 18},
        {"ModelSelMethodTabSubReport", "ModelSelectionMethodItem", "ModelSelectionMethodItem", 0},
        {"ModelSelMethodTabSubReport", "ModelSelectionMethodCompItem", "ModelSelectionMethodItem", 0},
        {"DDSSelectionResultsSubReport", "DDSSelResultsItem", "DDSSelResultsItem", 0},
        {"DDSSelectionResultsSubReport", "DDSSelResultsCompItem", "DDSSelResultsItem", 0},
        {"MADWDTestTabSubReport", "MADWDTestNumBMItem", "MADWDTestNumBMItem", 0},
        {"MADWDTestTabSubReport", "MADWDTestNumBMCompItem", "MADWDTestNumBMItem", 0},
        {"ComparisonTabSubReport", "ComparisonTabTable", "ComparisonTestItem", 0},
        {"SessionInfoSubRpt", "SessionInfo", "SessionPrintInfo", 56},
    };
    const DefinitionSet& set = DefinitionSet::Builtin();
    std::map<QString, std::size_t> perDefinition;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " " + c.dataSet);
        const Definition& def = set.Get(QString::fromLatin1(c.definition));
        const int ds = def.FindDataSet(QString::fromLatin1(c.dataSet));
        // Stops here so that a negative result is not used as a subscript below.
        ASSERT_GE(ds, 0);
        const DataSetDef& d = def.dataSets[ds];
        EXPECT_STREQ(d.itemType->name, c.itemType);
        // A 0 in the table is replaced by the size of the item type's own field list, so such a
        // data set has to declare as many fields as its type has.
        EXPECT_EQ(d.fields.size(), c.fields ? c.fields : d.itemType->fields.size());
        ++perDefinition[def.name];
        // Section data sets filter on the five keys, the session's not at all.
        const bool keyed = def.name != "CohortBase" && def.name != "SessionInfoSubRpt";
        EXPECT_EQ(d.filters.size(), keyed ? 5u : 0u);
    }
    // The reverse check: a data set the table does not mention makes the two counts differ.
    // CohortBase has eight rows above, so it must have eight data sets. A definition without a row
    // would get 0 from operator[] and could then have none.
    for (const QString& name : set.Names())
        EXPECT_EQ(set.Get(name).dataSets.size(), perDefinition[name]) << name.toStdString();
}

namespace {

// Loads one text under the file name that the expected messages quote, and turns the outcome into
// a string so that a refusal and an unexpected success can both be compared with EXPECT_EQ.
std::string LoadError(const QString& text)
{
    try {
        DefinitionSet::FromTexts({{QStringLiteral("t.bmrd"), text}});
    } catch (const BmException& e) {
        return e.GetErrorMessage();
    }
    return "loaded";
}

const char* kHead = "definition T\nparameter P int\nparameter B bool\n"
                    "dataset D Ledgerflow::ModelStatistics\n  fields Cohort_ID Cohort\n  filter Cohort_ID = P\nend\n";

}  // namespace

TEST(ReportDefinitions, AnUnknownNameIsAnErrorWhenLoading)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"body\n table D\n  column \"x\" Cohrt\n end\nend\n",
         "Report definition \"t.bmrd\", line 10: field \"Cohrt\" does not exist in Ledgerflow::ModelStatistics"},
        {"body\n table D\n  column \"x\" SumSquaredErrors\n end\nend\n",
         "Report definition \"t.bmrd\", line 10: field \"SumSquaredErrors\" is not declared in data set \"D\""},
        {"body\n table E\n  column \"x\" Cohort\n end\nend\n",
         "Report definition \"t.bmrd\", line 9: data set \"E\" does not exist"},
        {"body\n text Q\nend\n", "Report definition \"t.bmrd\", line 9: parameter \"Q\" does not exist"},
        {"body\n text \"a\" hide-if P\nend\n",
         "Report definition \"t.bmrd\", line 9: \"P\" is not a bool; compare it with a value"},
        {"body\n text \"a\" hide-if P < \"x\"\nend\n",
         "Report definition \"t.bmrd\", line 9: \"P\" (int) is compared with a value of type text"},
        {"body\n text row.Cohort\nend\n", "Report definition \"t.bmrd\", line 9: \"row.Cohort\": no row is in scope here"},
        {"body\n subreport Missing\n end\nend\n", "Report definition \"t.bmrd\", line 9: subreport \"Missing\" does not exist"},
        {"body\n bogus\nend\n", "Report definition \"t.bmrd\", line 9: \"bogus\" is not an element"},
        {"body\n table D\n  column \"x\" Cohort\nend\n", "Report definition \"t.bmrd\", line 11: the body is not closed by \"end\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoadError(QString::fromLatin1(kHead) + QString::fromLatin1(c.text)), c.message);
    }
    // This check and the two after it write their own header, because the error lies in the data
    // set itself, which kHead declares correctly.
    EXPECT_EQ(LoadError("definition T\ndataset D Ledgerflow::NoSuchItem\n fields X\nend\nbody\nend\n"),
              "Report definition \"t.bmrd\", line 2: item type \"Ledgerflow::NoSuchItem\" does not exist");
    // Cohort_ID is a field of ModelStatistics, as kHead shows, but it is left out of the fields
    // line here: a filter can use only what its data set declares.
    EXPECT_EQ(LoadError("definition T\nparameter P int\ndataset D Ledgerflow::ModelStatistics\n fields Cohort\n"
                        " filter Cohort_ID = P\nend\nbody\nend\n"),
              "Report definition \"t.bmrd\", line 5: field \"Cohort_ID\" is not declared in data set \"D\"");
    // P is an int, so it is the field Cohort that breaks the rule. The message quotes the whole
    // filter and does not say which side is wrong.
    EXPECT_EQ(LoadError("definition T\nparameter P int\ndataset D Ledgerflow::ModelStatistics\n fields Cohort\n"
                        " filter Cohort = P\nend\nbody\nend\n"),
              "Report definition \"t.bmrd\", line 5: filter \"Cohort = P\" needs an int field and an int parameter");
}

// The pass lines of a subreport element are compared with the parameters of the definition it
// names in both directions: each parameter of the child must be passed, and each passed name must
// exist there. Types are compared as well.
TEST(ReportDefinitions, SubreportWiringIsChecked)
{
    const QString child = "definition C\nparameter K int\nparameter T text\nbody\n text T\nend\n";
    auto wiring = [&](const char* passes) {
        try {
            DefinitionSet::FromTexts({{"p.bmrd", QString::fromLatin1(kHead) + "body\n subreport C\n" + passes + " end\nend\n"},
                                      {"c.bmrd", child}});
        } catch (const BmException& e) {
            // Copies the message into a std::string while the exception still exists. The other
            // return is a std::string too, as a lambda with a deduced return type needs its
            // returns to agree.
            return std::string(e.GetErrorMessage());
        }
        return std::string("loaded");
    };
    EXPECT_EQ(wiring("  pass K = P\n  pass T = P\n"), "loaded");  // an int may fill a text
    // A parameter that is not passed has no line of its own, so the error is placed on the
    // subreport line, 9.
    EXPECT_EQ(wiring("  pass K = P\n"), "Report definition \"p.bmrd\", line 9: parameter \"T\" of subreport \"C\" is not passed");
    EXPECT_EQ(wiring("  pass K = B\n  pass T = P\n"),
              "Report definition \"p.bmrd\", line 10: parameter \"K\" of \"C\" is int, the value passed is bool");
    // Both required parameters are passed, so the surplus Z on the third pass line is the one
    // thing wrong.
    EXPECT_EQ(wiring("  pass K = P\n  pass T = P\n  pass Z = P\n"),
              "Report definition \"p.bmrd\", line 12: subreport \"C\" has no parameter \"Z\"");
}
