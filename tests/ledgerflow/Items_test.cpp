// The item classes against the report format's lists: class and property
// names in constructor order with their types, and the few constructors that
// do more than store their arguments.
#include "ledgerflow/Items.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace Ledgerflow;

namespace {

// Written from the report format's class list (not from the code): "K" stands
// for the five int keys; "name:type" with type i, b, d, x (bytes), l (text
// list); no type means text.
struct ClassCase {
    const char* item;
    const char* fields;
};

// Rows are looked up by name, so their order is free, but the order of names within a row is
// checked. Names are compared letter for letter, odd spellings included, so a renamed property has
// to change here and in its class together. Where a row spans several literals, each but the last
// must end in a space, or the names on either side of the break fuse into one word.
const ClassCase kClasses[] = {
    {"Cohort_ID_Info", "Cohort_ID:i Cohort_BM_Model:i Cohort_Label BM_Model_Label Cohort_Footnote "
                       "IsAGoodCohort:b Comparison_Cohort_ID:i Comparison_BM:i Relationship:i Cohort_Warning"},
    {"GraphImageItem", "K CohortImage:x Footnote Parallel"},
    {"DataPoint", "CohortID:i Cohort_BM_Model:i X_Value:d Y_Value:d Modeleded_Y_Value:d BM_Location AAPC_Value:d"},
    {"Series_DataPoint", "CohortID:i Cohort_BM_Model:i Series_Label X_Value:d Y_Value:d Color:i Min_X:i Max_X:i "
                         "Min_Y:i Max_Y:i"},
    {"DataPoint_S", "K Cohort_Label_1 Cohort_Label_2 Cohort_Label_3 Cohort_Row_Label X_Value Y_Value Y_SE_Value "
                    "Modeleded_Y_Value BM_Location AAPC_Value Y_Value_2 Y_SE_Value_2 Modeleded_Y_Value_2 "
                    "BM_Location_2 AAPC_Value_2 Y_Value_3 Y_SE_Value_3 Modeleded_Y_Value_3 BM_Location_3 "
                    "AAPC_Value_3"},
    {"ModelStatistics", "K Cohort NumberOfBendmarks NumberOfObservations NumberParameters DegreesFreedom "
                        "SumSquaredErrors MeanSquaredError AutoCorrelation"},
    {"JumpModel", "K Cohort JumpPoint JumpValue JumpModelSE JumpModelTestStat JumpModelProbT JumpModelLowerCI "
                  "JumpModelUpperCI"},
    {"CompRatio", "K Cohort CRJumpLocation CRCompRatio CRVarianceOfCR CRTestStat CRProbT CRLowerCI CRUpperCI"},
    {"EstimatedBendmarks", "K Cohort BendMark Estimate LowerCI UpperCI"},
    {"StandardParameterization", "K Cohort Parameter ParamEstimate StandardError Z_Value Prob"},
    {"GeneralParameterization", "K Cohort Parameter ParamEstimate StandardError Z_Value Prob"},
    {"CorrMatrixBeta", "K Cohort Parameter Intercept_1 Intercept_2 Intercept_3 Intercept_4 Intercept_5 "
                       "Intercept_6 Intercept_7 Intercept_8 Intercept_9 Intercept_10 Slope_1 Slope_2 Slope_3 "
                       "Slope_4 Slope_5 Slope_6 Slope_7 Slope_8 Slope_9 Slope_10"},
    {"CovarMatrixBeta", "K Cohort Parameter Intercept_1 Intercept_2 Intercept_3 Intercept_4 Intercept_5 "
                        "Intercept_6 Intercept_7 Intercept_8 Intercept_9 Intercept_10 Slope_1 Slope_2 Slope_3 "
                        "Slope_4 Slope_5 Slope_6 Slope_7 Slope_8 Slope_9 Slope_10"},
    {"TrendEstimatedBendmarks", "K Cohort BendMark Estimate LowerCI UpperCI"},
    {"TrendAPCItem", "K Cohort Segment LowerEndpoint UpperEndpoint APC LowerCI UpperCI TestStatistic PValue "
                     "Footnote"},
    {"TrendAAPCItem", "K Cohort Range LowerEndpoint UpperEndpoint AAPC LowerCI UpperCI TestStatistic PValue "
                      "Footnote"},
    {"TrendAAPCCompItem", "K Cohort Range LowerEndpoint UpperEndpoint AAPC_Differnce LowerCI UpperCI "
                          "TestStatistic PValue"},
    {"BICTestNumBMItem", "K Cohort Model NumberOfBMs NumberOfObs NumParams DegreeFreedom SumSquaredErrors "
                         "BayesianInfo BIC3 Weight WBICTilde SelectedMode Footnote BICHeaderText"},
    {"ModelSelectionMethodItem", "K Cohort Model DegreeFreedom BayesianInfo Footnote"},
    {"MADWDTestNumBMItem", "K Cohort Model NumberOfBMs Segment1 Segment2 APCDifferences PSI MADWDResult "
                           "SelectedMode Footnote"},
    {"DDSSelResultsItem", "K Cohort BICSelectedModel BIC3SelectedModel DeltaBIC DeltaBIC3 MaxDelta DiffDelta "
                          "ChosenMethod FinalSelectedModel SelectedMode Footnote"},
    {"PermTestNumBMItem", "K Cohort TestNumber NULLHypothesis AltHypothesis NumDegreesFreedom "
                          "DenomDegreesFreedom NumPerms PValue SigLevel Footnote"},
    {"PermTestNumBMCompItem", "K Cohort TestNumber NULLHypothesis AltHypothesis NumDegreesFreedom "
                              "DenomDegreesFreedom NumPerms PValue SigLevel Footnote"},
    {"ComparisonTestItem", "K Cohort Num_BMs DegreesFreedom_A DegreesFreedom_B NumPerms PValue SigLevel "
                           "Footnote1 Footnote2"},
    {"SessionPrintInfo",
     "ByVars:l ByVarsAsDelimString Program_Version File_Version Input_Data_File Heterosc_Error_Option "
     "Rate_Obtained_From Type Dependent_Var Count_Var Pop_Var Rate_Prop_Var Standard_Error Group_Var "
     "Stand_Pop_Var Independent_Var Exclude_Last_Data_Pt Shift_Data_Pts_By Model Min_Num_BMs:i Max_Num_BMs:i "
     "DelayAdjustedData:b Delay_Adj_Type Rates_Per_N File_Delimiter Missing_Character Contains_Col_Headers "
     "Delay_Var Delay_SE_Var Method Autocorr_Error_Option MinNumObs_BM_to_End MinNumObs_Between_BMs "
     "MinPoints_Between_Xs Model_Selection_Method Overall_Sig_Level MaxNum_Rand_Perm_Data "
     "Early_Stopping_Option AAPC_Type Number_Resamples EntireAAPCRange:b Last_N_AAPC_Range_One "
     "Last_N_AAPC_Range_Twp AAPC_Additonal_Range_One AAPC_Additional_Range_Two AAPC_Additional_Range_Three "
     "Jump_Model_Comp_Ratio Jump_Location Comparability_Ratio Variance_Of_CR MADWD ComparisonRun:b "
     "ComparisonType PairwiseComparison Pairwise_Significance_Level Pairwise_Max_Permutations"},
    {"Session_ByVar", "ByVar"},
};

// Brings the shorthand of a row into the exact form that Describe produces, so that two plain
// strings can be compared. "K Footnote" becomes the five typed int keys followed by "Footnote:t",
// and "X_Value:d" passes through unchanged.
std::string Expand(const char* fields)
{
    std::istringstream in(fields);
    std::string word, out;
    while (in >> word) {
        // "K" has to be tested first: it has no colon, so the next branch would turn it into a
        // text property called "K:t".
        if (word == "K")
            word = "Cohort_ID:i Cohort_BM_Model:i Comparison_Cohort_ID:i Comparison_BM:i Relationship:i";
        else if (word.find(':') == std::string::npos)
            word += ":t";
        // The space goes in front of each word but the first, which leaves none at either end;
        // Describe joins the same way, and the comparison would fail on a stray blank.
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Writes the field table of a type as "name:letter" words in table order, so a wrong name, type or
// position shows up as a readable difference between two strings.
std::string Describe(const ItemType& type)
{
    // The lookup below uses at(), which throws for a FieldType without a letter here. A new field
    // type therefore needs an entry in this map before a class using it can be described.
    static const std::map<FieldType, char> code{{FieldType::Int, 'i'},   {FieldType::Bool, 'b'},
                                                {FieldType::Double, 'd'}, {FieldType::Text, 't'},
                                                {FieldType::Bytes, 'x'},  {FieldType::TextList, 'l'}};
    std::string out;
    for (const FieldInfo& f : type.fields)
        out += (out.empty() ? "" : " ") + std::string(f.name) + ":" + code.at(f.type);
    return out;
}

}  // namespace

TEST(LedgerflowItems, EveryClassHasTheFormatsNamesAndTypesInOrder)
{
    // Catches a class that was added to the code but has no row above; the lookups in the loop
    // catch the reverse, a row whose class can't be found.
    ASSERT_EQ(AllItemTypes().size(), std::size(kClasses));
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.item);
        const ItemType* type = FindItemType(c.item);
        // ASSERT rather than EXPECT, because the pointer is dereferenced in the next check.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(Describe(*type), Expand(c.fields));
        // The bare and the qualified name must lead to the same ItemType object, not merely to an
        // equal one, so the pointers themselves are compared.
        EXPECT_EQ(FindItemType("Ledgerflow::" + std::string(c.item)), type);
        EXPECT_EQ(type->FullName(), "Ledgerflow::" + std::string(c.item));
    }
    // A name that belongs to no item class gives a null pointer, which callers have to check for.
    EXPECT_EQ(FindItemType("ModelSelectionMethodCompItem"), nullptr);
    // These totals are written out as numbers, so a property left out of both the class and its
    // row is still noticed. The session row has 56 properties for 55 constructor arguments, since
    // ByVarsAsDelimString is not passed in but built from ByVars. The 19 and the 25 include the
    // five int keys.
    EXPECT_EQ(SessionPrintInfo::StaticType().fields.size(), 56u);
    EXPECT_EQ(BICTestNumBMItem::StaticType().fields.size(), 19u);
    EXPECT_EQ(DataPoint_S::StaticType().fields.size(), 25u);
}

// Constructor arguments land in the properties of the same position, read
// both through the typed property and by name through the field table.
TEST(LedgerflowItems, ConstructorsTakeTheirArgumentsInPropertyOrder)
{
    Cohort_List_Main cohorts;
    cohorts.AddCohortID(3, 1, "Women", "Number of Bendmarks:  1", "note", true, 4, 2, 1, "warn");
    // The reference points into the list's own vector, so it is used only while nothing more is
    // added; another add could move the elements.
    const Cohort_ID_Info& c = cohorts.GetCohortList().at(0);
    EXPECT_EQ(c.Cohort_ID(), 3);
    EXPECT_EQ(c.Cohort_BM_Model(), 1);
    EXPECT_EQ(c.Cohort_Label(), "Women");
    EXPECT_EQ(c.BM_Model_Label(), "Number of Bendmarks:  1");
    EXPECT_EQ(c.Cohort_Footnote(), "note");
    EXPECT_TRUE(c.IsAGoodCohort());
    EXPECT_EQ(c.Comparison_Cohort_ID(), 4);
    EXPECT_EQ(c.Comparison_BM(), 2);
    EXPECT_EQ(c.Relationship(), 1);
    EXPECT_EQ(c.Cohort_Warning(), "warn");
    // std::get throws if the variant holds another type, so this checks the stored type along with
    // the value. FieldIndex turns the property name into the position that Value expects.
    EXPECT_EQ(std::get<int32_t>(c.Value(c.ItemTypeInfo().FieldIndex("Comparison_Cohort_ID"))), 4);
    EXPECT_EQ(std::get<std::string>(c.Value(c.ItemTypeInfo().FieldIndex("Cohort_Warning"))), "warn");

    DataPoints points;
    // The numbers are exact in binary (5.5, 5.25, -1.5), which lets the checks below use EXPECT_EQ
    // without a tolerance. The location is text even though it looks like a year.
    points.AddDataPoint(7, 2, 1990.0, 5.5, 5.25, "1995", -1.5);
    const DataPoint& p = points.GetDataPoints().at(0);
    EXPECT_EQ(p.CohortID(), 7);
    EXPECT_EQ(p.Cohort_BM_Model(), 2);
    EXPECT_EQ(p.X_Value(), 1990.0);
    EXPECT_EQ(p.Y_Value(), 5.5);
    EXPECT_EQ(p.Modeleded_Y_Value(), 5.25);
    EXPECT_EQ(p.BM_Location(), "1995");
    EXPECT_EQ(p.AAPC_Value(), -1.5);

    Series_DataPoints series;
    // The last four arguments run in the order Min_X, Max_X, Min_Y, Max_Y; the checks take the
    // first and the last of them, 1 and 4.
    series.AddSeriesDataPoint(1, 0, "Observed", 2000.0, 3.0, 255, 1, 2, 3, 4);
    const Series_DataPoint& s = series.GetSeriesDataPoints().at(0);
    EXPECT_EQ(s.Series_Label(), "Observed");
    EXPECT_EQ(s.Color(), 255);
    EXPECT_EQ(s.Min_X(), 1);
    EXPECT_EQ(s.Max_Y(), 4);

    GraphImageList images;
    // The two closing texts differ, empty and a single blank, so exchanging Footnote and Parallel
    // would be seen in the check of Parallel.
    images.AddImage(0, 1, -1, -1, -1, Bytes{0x89, 'P', 'N', 'G'}, "", " ");
    const GraphImageItem& g = images.GetImageList().at(0);
    EXPECT_EQ(g.CohortImage().size(), 4u);
    EXPECT_EQ(g.Comparison_Cohort_ID(), -1);
    EXPECT_EQ(g.Parallel(), " ");

    Trend_AAPC_Comp_List comp;
    // Five int keys come first, then nine texts from Cohort to PValue. The relationship is the
    // fifth int, and "diff" is the fifth text.
    comp.AddTrendAAPCCompItem(0, 1, 2, 3, 1, "c", "r", "lo", "hi", "diff", "lci", "uci", "t", "p");
    const TrendAAPCCompItem& a = comp.GetTrendAAPCCompItems().at(0);
    EXPECT_EQ(a.Relationship(), 1);
    EXPECT_EQ(a.AAPC_Differnce(), "diff");
    EXPECT_EQ(a.PValue(), "p");
}

TEST(LedgerflowItems, ModelSelectionRowKeepsTextsOneTwoSixEightAndTen)
{
    ModelSelMeth_List list;
    // Ten texts go in but the item has only five text properties: c, d, e, g and i are dropped.
    // The letters give the position away, so "f" in DegreeFreedom shows that it came from the
    // sixth text.
    list.AddModelSelectionMethodItem(0, 1, -1, -1, -1, "a", "b", "c", "d", "e", "f", "g", "h", "i", "j");
    const ModelSelectionMethodItem& m = list.GetModelSelectionMethodItems().at(0);
    EXPECT_EQ(m.Cohort(), "a");
    EXPECT_EQ(m.Model(), "b");
    EXPECT_EQ(m.DegreeFreedom(), "f");
    EXPECT_EQ(m.BayesianInfo(), "h");
    EXPECT_EQ(m.Footnote(), "j");
}

namespace {

// The session row with argument k holding "a<k>" (ints k, bools true).
SessionPrintInfo MakeSession(const TextList& byVars)
{
    // The numbering skips the positions that are not text: 18 and 19 are ints, 29, 33 and 41 are
    // bools, and 32 is the list of by variables. Keeping these gaps is what makes "a34" the 34th
    // argument; a text inserted or removed shifts every later one and must be renumbered here and
    // in the table below.
    return SessionPrintInfo("a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "a13",
                            "a14", "a15", "a16", "a17", 18, 19, "a20", "a21", "a22", "a23", "a24", "a25",
                            "a26", "a27", "a28", true, "a30", "a31", byVars, true, "a34", "a35", "a36", "a37",
                            "a38", "a39", "a40", true, "a42", "a43", "a44", "a45", "a46", "a47", "a48", "a49",
                            "a50", "a51", "a52", "a53", "a54", "a55");
}

}  // namespace

// The constructor's order is not the property order, unlike in the other rows: MADWD is the last
// argument, 55, yet stands before ComparisonRun among the properties, and Delay_Var is argument 44
// but comes before Method, argument 20. Each text is therefore looked up by property name and
// compared with its argument number.
TEST(LedgerflowItems, SessionRowTakesItsFiftyFiveArgumentsInTheirOwnOrder)
{
    // Argument number of every text property, from the format's constructor list.
    const std::pair<const char*, int> expected[] = {
        {"Program_Version", 1}, {"File_Version", 2}, {"Input_Data_File", 3}, {"Heterosc_Error_Option", 4},
        {"Rate_Obtained_From", 5}, {"Type", 6}, {"Dependent_Var", 7}, {"Count_Var", 8}, {"Pop_Var", 9},
        {"Rate_Prop_Var", 10}, {"Standard_Error", 11}, {"Group_Var", 12}, {"Stand_Pop_Var", 13},
        {"Independent_Var", 14}, {"Exclude_Last_Data_Pt", 15}, {"Shift_Data_Pts_By", 16}, {"Model", 17},
        {"Method", 20}, {"Autocorr_Error_Option", 21}, {"MinNumObs_BM_to_End", 22},
        {"MinNumObs_Between_BMs", 23}, {"MinPoints_Between_Xs", 24}, {"Model_Selection_Method", 25},
        {"Overall_Sig_Level", 26}, {"MaxNum_Rand_Perm_Data", 27}, {"Early_Stopping_Option", 28},
        {"ComparisonType", 30}, {"PairwiseComparison", 31}, {"Delay_Adj_Type", 34}, {"AAPC_Type", 35},
        {"Number_Resamples", 36}, {"Rates_Per_N", 37}, {"File_Delimiter", 38}, {"Missing_Character", 39},
        {"Contains_Col_Headers", 40}, {"Last_N_AAPC_Range_One", 42}, {"Last_N_AAPC_Range_Twp", 43},
        {"Delay_Var", 44}, {"Delay_SE_Var", 45}, {"AAPC_Additonal_Range_One", 46},
        {"AAPC_Additional_Range_Two", 47}, {"AAPC_Additional_Range_Three", 48}, {"Jump_Model_Comp_Ratio", 49},
        {"Jump_Location", 50}, {"Comparability_Ratio", 51}, {"Variance_Of_CR", 52},
        {"Pairwise_Significance_Level", 53}, {"Pairwise_Max_Permutations", 54}, {"MADWD", 55}};
    const SessionPrintInfo s = MakeSession({"Sex", "Race"});
    for (const auto& [name, arg] : expected) {
        SCOPED_TRACE(name);
        const int index = s.ItemTypeInfo().FieldIndex(name);
        // Stops the test before an index below 0 is handed to Value.
        ASSERT_GE(index, 0);
        // For Delay_Var the table says 44, so the stored text must be "a44"; a neighbour's text
        // would name the argument it really came from.
        EXPECT_EQ(std::get<std::string>(s.Value(index)), "a" + std::to_string(arg));
    }
    // The int, bool and list properties are checked through their typed accessors, since
    // std::get<std::string> in the loop would throw on them.
    EXPECT_EQ(s.Min_Num_BMs(), 18);
    EXPECT_EQ(s.Max_Num_BMs(), 19);
    EXPECT_TRUE(s.ComparisonRun());
    EXPECT_TRUE(s.DelayAdjustedData());
    EXPECT_TRUE(s.EntireAAPCRange());
    EXPECT_EQ(s.ByVars(), (TextList{"Sex", "Race"}));
    // Two by variables are the smallest case in which the separator appears; it stands between
    // entries only, not after the last.
    EXPECT_EQ(s.ByVarsAsDelimString(), "Sex // Race");
}

TEST(LedgerflowItems, NoByVariablesGivesTheOneEntryNoByVariables)
{
    // The row is built with an empty list, yet ByVars does not come back empty: the placeholder
    // text takes the place of the missing entry. Code that wants to know whether there are by
    // variables can't go by the size being zero.
    Session_Info_Main list;
    list.AddSessionInfo(MakeSession({}));
    const SessionPrintInfo& s = list.GetSessionInfo().at(0);
    EXPECT_EQ(s.ByVars(), (TextList{"No by variables"}));
    // The joined text follows from the placeholder list, and with a single entry it contains no
    // separator.
    EXPECT_EQ(s.ByVarsAsDelimString(), "No by variables");
}

TEST(LedgerflowItems, GetHandsOutTheListItselfSoLaterAddsAreSeen)
{
    Session_ByVars_Main list;
    // Taken while the list is still empty and read again after the add. The reference is to the
    // vector itself, so it stays good when the vector grows; a reference to an element might not.
    // If the get operation returned a copy, the add would not show up here.
    std::vector<Session_ByVar>& held = list.GetByVars();
    EXPECT_EQ(&held, &list.GetByVars());
    list.AddSessionByVar("Sex");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].ByVar(), "Sex");
    EXPECT_EQ(list.Count(), 1u);
    // The row's type info must be the very object that StaticType returns, so item types can be
    // told apart by address.
    EXPECT_EQ(&list.At(0).ItemTypeInfo(), &Session_ByVar::StaticType());
}

// Every list class with its get operation, from the format's class list; each
// hands out one and the same list.
TEST(LedgerflowItems, EveryListHandsOutItsOwnList)
{
// The braces give each use its own scope, so the variable can be called list every time and the
// uses need no semicolon. #ListClass turns the class name into text, which tells the failing class
// apart when a check breaks.
#define LF_EXPECT_GET(ListClass, Get)                         \
    {                                                         \
        ListClass list;                                       \
        EXPECT_EQ(&list.Get(), &list.Get()) << #ListClass;    \
        EXPECT_TRUE(list.Get().empty()) << #ListClass;        \
    }
    // Nothing here compares the number of lines with the number of list classes, so a new list
    // class is covered only once it gets its own line. Two classes share the name GetDataPoints,
    // one for numeric and one for text points, which is why the class is always given as well.
    LF_EXPECT_GET(Cohort_List_Main, GetCohortList)
    LF_EXPECT_GET(GraphImageList, GetImageList)
    LF_EXPECT_GET(DataPoints, GetDataPoints)
    LF_EXPECT_GET(Series_DataPoints, GetSeriesDataPoints)
    LF_EXPECT_GET(DataPoints_String, GetDataPoints)
    LF_EXPECT_GET(ModelEst_ModelStatistics_List, GetModelStatPoints)
    LF_EXPECT_GET(ModelEst_JumpModel_List, GetJumpModelPoints)
    LF_EXPECT_GET(ModelEst_CompRatio_List, GetCompRatioPoints)
    LF_EXPECT_GET(ModelEst_EstimatedBM_List, GetEstBMPoints)
    LF_EXPECT_GET(ModelEst_StndParam_List, GetStndParameterPoints)
    LF_EXPECT_GET(ModelEst_GenParam_List, GetGenParameterPoints)
    LF_EXPECT_GET(ModelEst_CorrMatrixBeta_List, GetCorrMatrixPoints)
    LF_EXPECT_GET(ModelEst_CovarMatrixBeta_List, GetCovarMatrixPoints)
    LF_EXPECT_GET(Trend_EstBM_List, GetTrendEstBMPoints)
    LF_EXPECT_GET(Trend_APC_List, GetTrendAPCItems)
    LF_EXPECT_GET(Trend_AAPC_List, GetTrendAAPCItems)
    LF_EXPECT_GET(Trend_AAPC_Comp_List, GetTrendAAPCCompItems)
    LF_EXPECT_GET(BIC_TestNumBM_List, GetBICTestNumBMItems)
    LF_EXPECT_GET(ModelSelMeth_List, GetModelSelectionMethodItems)
    LF_EXPECT_GET(MADWD_TestNumBM_List, GetMADWDTestNumBMItems)
    LF_EXPECT_GET(DDS_SelResults_List, GetDDSSelResultsItems)
    LF_EXPECT_GET(Perm_TestNumBM_List, GetPermTestNumBMItems)
    LF_EXPECT_GET(Perm_TestNumBM_Comp_List, GetPermTestNumBMCompItems)
    LF_EXPECT_GET(Comparison_Test_List, GetComparisonTestItems)
    LF_EXPECT_GET(Session_Info_Main, GetSessionInfo)
    LF_EXPECT_GET(Session_ByVars_Main, GetByVars)
#undef LF_EXPECT_GET
}
