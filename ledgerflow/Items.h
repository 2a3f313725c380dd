// The item and list classes of the printed report's data sets: one item class
// per row kind, one list class per data set.
//
// Each item's fields are listed once, in its LEDGERFLOW_FIELDS_... list, as
// (type, property name) in property order. That one list gives the item its
// private fields, its read-only properties, its constructor (arguments in the
// same order, unless the class writes its own) and the table of names and
// types through which the report engine reads any property by name. The names
// are part of the report format and keep their spelling, odd ones included.
#pragma once

#include "ledgerflow/Item.h"

#include <utility>

// Builds the report's row classes and their lists from macros while preprocessing. A field list is
// itself a macro that applies another macro, F, to each (type, name) pair, so expanding one list
// with LF_MEMBER, LF_GETTER, LF_PARAM, LF_INIT and LF_VALUE gives members, getters, constructor
// and positional read in one matching order. A list class's add operation forwards its arguments
// to Append; the rows are then read through their getters, or by position through Value alongside
// the type information of StaticType. Two classes declare their own constructors because their
// arguments do not match their properties one to one.
#define LF_CPP_Int int32_t
// The first word of a field entry is pasted both onto LF_CPP_ and onto FieldType::, so a new
// property type needs a definition here, a FieldType enumerator of the same name and a FieldValue
// that can be made from it.
#define LF_CPP_Bool bool
#define LF_CPP_Double double
#define LF_CPP_Text std::string
// Written with the leading :: so that the macros expand to the same type in whatever namespace
// they are used.
#define LF_CPP_Bytes ::Ledgerflow::Bytes
#define LF_CPP_TextList ::Ledgerflow::TextList

// The empty braces zero the numbers and flags, so a property that a hand-written constructor
// leaves unset reads as 0, false or empty and not as an indeterminate value.
#define LF_MEMBER(T, N) LF_CPP_##T m_##N{};
// Returns a reference into the item, not a copy. It is valid only as long as the item is, and list
// classes keep their rows in a std::vector, so a reallocation of that vector ends it. The getter
// bears the bare property name, so a property cannot be named like its own class: JumpModel could
// not have a property JumpModel.
#define LF_GETTER(T, N) const LF_CPP_##T& N() const { return m_##N; }
// The comma stands in front of each parameter, which leaves one too many at the start;
// LF_DROP_FIRST takes it away. Parameters are passed by value so that LF_INIT can move from them.
#define LF_PARAM(T, N) , LF_CPP_##T N
// In the constructor the plain name N means the parameter, which hides the getter of the same
// name. Initialisers come out in the order in which LF_MEMBER declares the members, so they run as
// written.
#define LF_INIT(T, N) , m_##N(std::move(N))
// Ends in a comma so that a whole list expands to the elements of a braced table. The name is the
// list's spelling taken literally: renaming a property also renames it for every lookup by name.
#define LF_INFO(T, N) ::Ledgerflow::FieldInfo{#N, ::Ledgerflow::FieldType::T},
// k goes up at every comparison, so the n-th field answers to index n - 1. For Cohort_ID_Info,
// Value(2) fails against 0 and 1 and then returns Cohort_Label; Value(10) matches none of the ten
// fields and falls through to the empty text, which looks the same as an empty Text property.
#define LF_VALUE(T, N) if (index == k++) return ::Ledgerflow::FieldValue(m_##N);
// The extra step makes the preprocessor expand the field list before it is split at its commas.
// Passed straight to LF_DROP_FIRST_I, the unexpanded list would count as the single argument first
// and vanish whole.
#define LF_DROP_FIRST(...) LF_DROP_FIRST_I(__VA_ARGS__)
// For Session_ByVar the list expands to a comma followed by std::string ByVar; first takes the
// nothing before that comma and the parameter alone remains.
#define LF_DROP_FIRST_I(first, ...) __VA_ARGS__

// Properties, the field table and read access by position.
#define LEDGERFLOW_ITEM_BODY(Name, FIELDS)                                   \
public:                                                                      \
    FIELDS(LF_GETTER)                                                        \
    static const ::Ledgerflow::ItemType& StaticType();                       \
    const ::Ledgerflow::ItemType& ItemTypeInfo() const override { return StaticType(); } \
    ::Ledgerflow::FieldValue Value(std::size_t index) const override         \
    {                                                                        \
        std::size_t k = 0;                                                   \
        FIELDS(LF_VALUE)                                                     \
        return ::Ledgerflow::FieldValue(std::string());                      \
    }                                                                        \
                                                                             \
private:                                                                     \
    FIELDS(LF_MEMBER)

// The constructor that takes every field in property order.
#define LEDGERFLOW_ITEM_CONSTRUCTOR(Name, FIELDS)                            \
public:                                                                      \
    Name(LF_DROP_FIRST(FIELDS(LF_PARAM))) : LF_DROP_FIRST(FIELDS(LF_INIT)) {}

// The body macro ends in a private section, so the constructor macro opens with its own public
// label. As the constructor takes every field, the class has no default constructor and a row
// cannot be made empty and filled later. Neighbouring arguments often share a type, so two swapped
// ones compile without complaint.
#define LEDGERFLOW_ITEM(Name, FIELDS)                                        \
    class Name : public ::Ledgerflow::Item {                                 \
        LEDGERFLOW_ITEM_CONSTRUCTOR(Name, FIELDS)                            \
        LEDGERFLOW_ITEM_BODY(Name, FIELDS)                                   \
    };

// A list class: its add operation takes the item constructor's arguments,
// its get operation hands out the list itself.
#define LEDGERFLOW_LIST(ListName, ItemName, AddName, GetName)                \
    class ListName : public ::Ledgerflow::ItemList<ItemName> {               \
    public:                                                                  \
        template <class... Args>                                             \
        void AddName(Args&&... args) { Append(std::forward<Args>(args)...); } \
        std::vector<ItemName>& GetName() { return m_items; }                 \
    };

// The five keys every section row begins with.
#define LEDGERFLOW_KEYS(F) \
    F(Int, Cohort_ID) F(Int, Cohort_BM_Model) F(Int, Comparison_Cohort_ID) F(Int, Comparison_BM) F(Int, Relationship)

// Does not start with LEDGERFLOW_KEYS: labels and the flag stand between the keys, so
// Comparison_Cohort_ID is at index 6 here but at index 2 in the section rows. Code that reads keys
// by position must not treat the two alike.
#define LEDGERFLOW_FIELDS_Cohort_ID_Info(F)                                  \
    F(Int, Cohort_ID) F(Int, Cohort_BM_Model) F(Text, Cohort_Label) F(Text, BM_Model_Label) \
    F(Text, Cohort_Footnote) F(Bool, IsAGoodCohort) F(Int, Comparison_Cohort_ID) \
    F(Int, Comparison_BM) F(Int, Relationship) F(Text, Cohort_Warning)

// CohortImage, at index 5, is the only Bytes property in these lists.
#define LEDGERFLOW_FIELDS_GraphImageItem(F) \
    LEDGERFLOW_KEYS(F) F(Bytes, CohortImage) F(Text, Footnote) F(Text, Parallel)

// The key is spelled CohortID here and in Series_DataPoint, without the underscore of the other
// rows, so a lookup of Cohort_ID by name does not find it. There are no comparison keys either.
#define LEDGERFLOW_FIELDS_DataPoint(F)                                       \
    F(Int, CohortID) F(Int, Cohort_BM_Model) F(Double, X_Value) F(Double, Y_Value) \
    F(Double, Modeleded_Y_Value) F(Text, BM_Location) F(Double, AAPC_Value)

// The points are Double but the four axis bounds are Int: a fractional bound passed to the
// constructor loses its fraction, 12.7 becoming 12. Round outwards before the call if the bound
// has to enclose the points.
#define LEDGERFLOW_FIELDS_Series_DataPoint(F)                                \
    F(Int, CohortID) F(Int, Cohort_BM_Model) F(Text, Series_Label) F(Double, X_Value) \
    F(Double, Y_Value) F(Int, Color) F(Int, Min_X) F(Int, Max_X) F(Int, Min_Y) F(Int, Max_Y)

// One X_Value, at index 9, serves three groups of five texts in the same order: Y_Value,
// Y_SE_Value, Modeleded_Y_Value, BM_Location and AAPC_Value. The groups start at indexes 10, 15
// and 20, and the first one carries no number. All 25 arguments must be given even when a row uses
// fewer groups.
#define LEDGERFLOW_FIELDS_DataPoint_S(F)                                     \
    LEDGERFLOW_KEYS(F) F(Text, Cohort_Label_1) F(Text, Cohort_Label_2) F(Text, Cohort_Label_3) \
    F(Text, Cohort_Row_Label) F(Text, X_Value) F(Text, Y_Value) F(Text, Y_SE_Value)           \
    F(Text, Modeleded_Y_Value) F(Text, BM_Location) F(Text, AAPC_Value) F(Text, Y_Value_2)     \
    F(Text, Y_SE_Value_2) F(Text, Modeleded_Y_Value_2) F(Text, BM_Location_2)                  \
    F(Text, AAPC_Value_2) F(Text, Y_Value_3) F(Text, Y_SE_Value_3)                             \
    F(Text, Modeleded_Y_Value_3) F(Text, BM_Location_3) F(Text, AAPC_Value_3)

// Statistics are stored as Text, so the row keeps the characters it is given and does no rounding.
// The same kinds of figure have other names in the BICTestNumBMItem list (NumberOfObs, NumParams,
// DegreeFreedom), so names cannot be carried over from one row to the other.
#define LEDGERFLOW_FIELDS_ModelStatistics(F)                                 \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, NumberOfBendmarks) F(Text, NumberOfObservations) \
    F(Text, NumberParameters) F(Text, DegreesFreedom) F(Text, SumSquaredErrors)               \
    F(Text, MeanSquaredError) F(Text, AutoCorrelation)

// Has the same shape as the CompRatio list, 13 properties with the location at index 6 and the
// value at index 7, but index 8 holds a standard error here and a variance there. All are Text, so
// the compiler will not notice one passed for the other.
#define LEDGERFLOW_FIELDS_JumpModel(F)                                       \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, JumpPoint) F(Text, JumpValue) F(Text, JumpModelSE) \
    F(Text, JumpModelTestStat) F(Text, JumpModelProbT) F(Text, JumpModelLowerCI) F(Text, JumpModelUpperCI)

#define LEDGERFLOW_FIELDS_CompRatio(F)                                       \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, CRJumpLocation) F(Text, CRCompRatio)           \
    F(Text, CRVarianceOfCR) F(Text, CRTestStat) F(Text, CRProbT) F(Text, CRLowerCI) F(Text, CRUpperCI)

// Shared by EstimatedBendmarks and TrendEstimatedBendmarks; a change to it alters the constructor
// and the property positions of both.
#define LEDGERFLOW_FIELDS_EstimatedBendmarks(F) \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, BendMark) F(Text, Estimate) F(Text, LowerCI) F(Text, UpperCI)

// Shared by StandardParameterization and GeneralParameterization, whose rows differ only in their
// class and so in the type information they report.
#define LEDGERFLOW_FIELDS_Parameterization(F)                                \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Parameter) F(Text, ParamEstimate)              \
    F(Text, StandardError) F(Text, Z_Value) F(Text, Prob)

// Shared by CorrMatrixBeta and CovarMatrixBeta. The width is fixed at ten intercepts followed by
// ten slopes: Intercept_i is at index 6 + i and Slope_i at 16 + i, so Slope_3 is at 19. A smaller
// matrix still has to pass a text for each of its unused columns, as the constructor takes all 27
// arguments.
#define LEDGERFLOW_FIELDS_MatrixBeta(F)                                      \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Parameter)                                     \
    F(Text, Intercept_1) F(Text, Intercept_2) F(Text, Intercept_3) F(Text, Intercept_4)       \
    F(Text, Intercept_5) F(Text, Intercept_6) F(Text, Intercept_7) F(Text, Intercept_8)       \
    F(Text, Intercept_9) F(Text, Intercept_10)                                                \
    F(Text, Slope_1) F(Text, Slope_2) F(Text, Slope_3) F(Text, Slope_4) F(Text, Slope_5)      \
    F(Text, Slope_6) F(Text, Slope_7) F(Text, Slope_8) F(Text, Slope_9) F(Text, Slope_10)

// LowerEndpoint and UpperEndpoint (indexes 7 and 8) bound the segment; LowerCI and UpperCI (10 and
// 11) bound the APC between them at index 9.
#define LEDGERFLOW_FIELDS_TrendAPCItem(F)                                    \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Segment) F(Text, LowerEndpoint) F(Text, UpperEndpoint) \
    F(Text, APC) F(Text, LowerCI) F(Text, UpperCI) F(Text, TestStatistic) F(Text, PValue) F(Text, Footnote)

// Position for position the same as the TrendAPCItem list, with Range in place of Segment and AAPC
// in place of APC. An argument list meant for one row is therefore accepted by the other.
#define LEDGERFLOW_FIELDS_TrendAAPCItem(F)                                   \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Range) F(Text, LowerEndpoint) F(Text, UpperEndpoint) \
    F(Text, AAPC) F(Text, LowerCI) F(Text, UpperCI) F(Text, TestStatistic) F(Text, PValue) F(Text, Footnote)

// As the TrendAAPCItem list but without the closing Footnote, so it takes 14 arguments and not 15.
// The estimate at index 9 has to be looked up under the spelling AAPC_Differnce.
#define LEDGERFLOW_FIELDS_TrendAAPCCompItem(F)                               \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Range) F(Text, LowerEndpoint) F(Text, UpperEndpoint) \
    F(Text, AAPC_Differnce) F(Text, LowerCI) F(Text, UpperCI) F(Text, TestStatistic) F(Text, PValue)

// BICHeaderText is an ordinary property of the row, so the heading is passed again with each row
// added.
#define LEDGERFLOW_FIELDS_BICTestNumBMItem(F)                                \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Model) F(Text, NumberOfBMs) F(Text, NumberOfObs) \
    F(Text, NumParams) F(Text, DegreeFreedom) F(Text, SumSquaredErrors) F(Text, BayesianInfo)   \
    F(Text, BIC3) F(Text, Weight) F(Text, WBICTilde) F(Text, SelectedMode) F(Text, Footnote)    \
    F(Text, BICHeaderText)

// Five keys and five texts make ten properties, while the class's own constructor takes fifteen
// arguments. An argument's position is therefore not the property's index beyond the second text.
#define LEDGERFLOW_FIELDS_ModelSelectionMethodItem(F) \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Model) F(Text, DegreeFreedom) F(Text, BayesianInfo) F(Text, Footnote)

// SelectedMode also occurs in the BICTestNumBMItem and DDSSelResultsItem lists, at another index
// in each (16, 13 and 14 for BIC, MADWD and DDS), so find it by name.
#define LEDGERFLOW_FIELDS_MADWDTestNumBMItem(F)                              \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Model) F(Text, NumberOfBMs) F(Text, Segment1)  \
    F(Text, Segment2) F(Text, APCDifferences) F(Text, PSI) F(Text, MADWDResult)               \
    F(Text, SelectedMode) F(Text, Footnote)

// The BIC and BIC3 figures come in pairs, BIC first: selected models at indexes 6 and 7, deltas at
// 8 and 9. Keep that order at the call, since all of them are Text.
#define LEDGERFLOW_FIELDS_DDSSelResultsItem(F)                               \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, BICSelectedModel) F(Text, BIC3SelectedModel)   \
    F(Text, DeltaBIC) F(Text, DeltaBIC3) F(Text, MaxDelta) F(Text, DiffDelta)                 \
    F(Text, ChosenMethod) F(Text, FinalSelectedModel) F(Text, SelectedMode) F(Text, Footnote)

// Shared by PermTestNumBMItem and PermTestNumBMCompItem. NULLHypothesis is a single token, so the
// standard NULL macro does not touch it when the name is pasted or turned into a string.
#define LEDGERFLOW_FIELDS_PermTestNumBMItem(F)                               \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, TestNumber) F(Text, NULLHypothesis)            \
    F(Text, AltHypothesis) F(Text, NumDegreesFreedom) F(Text, DenomDegreesFreedom)            \
    F(Text, NumPerms) F(Text, PValue) F(Text, SigLevel) F(Text, Footnote)

// Has Footnote1 and Footnote2 but no plain Footnote, so a lookup by the name common to other rows
// finds nothing here.
#define LEDGERFLOW_FIELDS_ComparisonTestItem(F)                              \
    LEDGERFLOW_KEYS(F) F(Text, Cohort) F(Text, Num_BMs) F(Text, DegreesFreedom_A)             \
    F(Text, DegreesFreedom_B) F(Text, NumPerms) F(Text, PValue) F(Text, SigLevel)             \
    F(Text, Footnote1) F(Text, Footnote2)

// Properties of the session row; its constructor takes them in another order.
#define LEDGERFLOW_FIELDS_SessionPrintInfo(F)                                \
    F(TextList, ByVars) F(Text, ByVarsAsDelimString) F(Text, Program_Version) F(Text, File_Version) \
    F(Text, Input_Data_File) F(Text, Heterosc_Error_Option) F(Text, Rate_Obtained_From)       \
    F(Text, Type) F(Text, Dependent_Var) F(Text, Count_Var) F(Text, Pop_Var)                  \
    F(Text, Rate_Prop_Var) F(Text, Standard_Error) F(Text, Group_Var) F(Text, Stand_Pop_Var)  \
    F(Text, Independent_Var) F(Text, Exclude_Last_Data_Pt) F(Text, Shift_Data_Pts_By)         \
    F(Text, Model) F(Int, Min_Num_BMs) F(Int, Max_Num_BMs) F(Bool, DelayAdjustedData)         \
    F(Text, Delay_Adj_Type) F(Text, Rates_Per_N) F(Text, File_Delimiter)                      \
    F(Text, Missing_Character) F(Text, Contains_Col_Headers) F(Text, Delay_Var)               \
    F(Text, Delay_SE_Var) F(Text, Method) F(Text, Autocorr_Error_Option)                      \
    F(Text, MinNumObs_BM_to_End) F(Text, MinNumObs_Between_BMs) F(Text, MinPoints_Between_Xs) \
    F(Text, Model_Selection_Method) F(Text, Overall_Sig_Level) F(Text, MaxNum_Rand_Perm_Data) \
    F(Text, Early_Stopping_Option) F(Text, AAPC_Type) F(Text, Number_Resamples)               \
    F(Bool, EntireAAPCRange) F(Text, Last_N_AAPC_Range_One) F(Text, Last_N_AAPC_Range_Twp)    \
    F(Text, AAPC_Additonal_Range_One) F(Text, AAPC_Additional_Range_Two)                      \
    F(Text, AAPC_Additional_Range_Three) F(Text, Jump_Model_Comp_Ratio) F(Text, Jump_Location) \
    F(Text, Comparability_Ratio) F(Text, Variance_Of_CR) F(Text, MADWD) F(Bool, ComparisonRun) \
    F(Text, ComparisonType) F(Text, PairwiseComparison) F(Text, Pairwise_Significance_Level)  \
    F(Text, Pairwise_Max_Permutations)

// With a single field the generated constructor takes one string and is not explicit, so a
// std::string converts to a Session_ByVar implicitly.
#define LEDGERFLOW_FIELDS_Session_ByVar(F) F(Text, ByVar)

namespace Ledgerflow {

// Classes that share a field list are still separate types, each with its own StaticType. That
// function is only declared by the macro and is called from the virtual ItemTypeInfo, so each
// class added here also needs a definition of it or the program will not link.
// ModelSelectionMethodItem and SessionPrintInfo follow separately because this macro would also
// generate the constructor they replace.
LEDGERFLOW_ITEM(Cohort_ID_Info, LEDGERFLOW_FIELDS_Cohort_ID_Info)
LEDGERFLOW_ITEM(GraphImageItem, LEDGERFLOW_FIELDS_GraphImageItem)
LEDGERFLOW_ITEM(DataPoint, LEDGERFLOW_FIELDS_DataPoint)
LEDGERFLOW_ITEM(Series_DataPoint, LEDGERFLOW_FIELDS_Series_DataPoint)
LEDGERFLOW_ITEM(DataPoint_S, LEDGERFLOW_FIELDS_DataPoint_S)
LEDGERFLOW_ITEM(ModelStatistics, LEDGERFLOW_FIELDS_ModelStatistics)
LEDGERFLOW_ITEM(JumpModel, LEDGERFLOW_FIELDS_JumpModel)
LEDGERFLOW_ITEM(CompRatio, LEDGERFLOW_FIELDS_CompRatio)
LEDGERFLOW_ITEM(EstimatedBendmarks, LEDGERFLOW_FIELDS_EstimatedBendmarks)
LEDGERFLOW_ITEM(StandardParameterization, LEDGERFLOW_FIELDS_Parameterization)
LEDGERFLOW_ITEM(GeneralParameterization, LEDGERFLOW_FIELDS_Parameterization)
LEDGERFLOW_ITEM(CorrMatrixBeta, LEDGERFLOW_FIELDS_MatrixBeta)
LEDGERFLOW_ITEM(CovarMatrixBeta, LEDGERFLOW_FIELDS_MatrixBeta)
LEDGERFLOW_ITEM(TrendEstimatedBendmarks, LEDGERFLOW_FIELDS_EstimatedBendmarks)
LEDGERFLOW_ITEM(TrendAPCItem, LEDGERFLOW_FIELDS_TrendAPCItem)
LEDGERFLOW_ITEM(TrendAAPCItem, LEDGERFLOW_FIELDS_TrendAAPCItem)
LEDGERFLOW_ITEM(TrendAAPCCompItem, LEDGERFLOW_FIELDS_TrendAAPCCompItem)
LEDGERFLOW_ITEM(BICTestNumBMItem, LEDGERFLOW_FIELDS_BICTestNumBMItem)
LEDGERFLOW_ITEM(MADWDTestNumBMItem, LEDGERFLOW_FIELDS_MADWDTestNumBMItem)
LEDGERFLOW_ITEM(DDSSelResultsItem, LEDGERFLOW_FIELDS_DDSSelResultsItem)
LEDGERFLOW_ITEM(PermTestNumBMItem, LEDGERFLOW_FIELDS_PermTestNumBMItem)
LEDGERFLOW_ITEM(PermTestNumBMCompItem, LEDGERFLOW_FIELDS_PermTestNumBMItem)
LEDGERFLOW_ITEM(ComparisonTestItem, LEDGERFLOW_FIELDS_ComparisonTestItem)
LEDGERFLOW_ITEM(Session_ByVar, LEDGERFLOW_FIELDS_Session_ByVar)

// The model-selection row is filled from a ten-column grid row: texts 1, 2,
// 6, 8 and 10 are kept, the others dropped.
class ModelSelectionMethodItem : public Item {
public:
    // All ten texts must be passed, including the five that are dropped, so that a grid row can be
    // handed over column by column. The five key parameters hide the getters of the same names
    // inside the constructor.
    ModelSelectionMethodItem(int32_t Cohort_ID, int32_t Cohort_BM_Model, int32_t Comparison_Cohort_ID,
                             int32_t Comparison_BM, int32_t Relationship, std::string text1,
                             std::string text2, std::string text3, std::string text4, std::string text5,
                             std::string text6, std::string text7, std::string text8, std::string text9,
                             std::string text10);
    // Leaves the class in a private section, so a public member added after this line needs its
    // own label.
    LEDGERFLOW_ITEM_BODY(ModelSelectionMethodItem, LEDGERFLOW_FIELDS_ModelSelectionMethodItem)
};

// One row per printed report. Argument 32, the by-variables, gives both
// ByVars (a copy; "No by variables" when empty) and ByVarsAsDelimString.
class SessionPrintInfo : public Item {
public:
    // Takes 55 arguments for 56 properties, as byVars alone fills two. The orders differ widely:
    // programVersion is the first argument but property index 2, and madwd is the last argument
    // but index 50. A string literal converts silently to bool, so check arguments 29, 33 and 41
    // with care when the call changes.
    SessionPrintInfo(std::string programVersion, std::string fileVersion, std::string inputDataFile,
                     std::string heteroscErrorOption, std::string rateObtainedFrom, std::string type,
                     std::string dependentVar, std::string countVar, std::string popVar,
                     std::string ratePropVar, std::string standardError, std::string groupVar,
                     std::string standPopVar, std::string independentVar, std::string excludeLastDataPt,
                     std::string shiftDataPtsBy, std::string model, int32_t minNumBMs, int32_t maxNumBMs,
                     std::string method, std::string autocorrErrorOption, std::string minNumObsBMToEnd,
                     std::string minNumObsBetweenBMs, std::string minPointsBetweenXs,
                     std::string modelSelectionMethod, std::string overallSigLevel,
                     std::string maxNumRandPermData, std::string earlyStoppingOption, bool comparisonRun,
                     std::string comparisonType, std::string pairwiseComparison, const TextList& byVars,
                     bool delayAdjustedData, std::string delayAdjType, std::string aapcType,
                     std::string numberResamples, std::string ratesPerN, std::string fileDelimiter,
                     std::string missingCharacter, std::string containsColHeaders, bool entireAAPCRange,
                     std::string lastNAAPCRangeOne, std::string lastNAAPCRangeTwo, std::string delayVar,
                     std::string delaySEVar, std::string aapcAdditionalRangeOne,
                     std::string aapcAdditionalRangeTwo, std::string aapcAdditionalRangeThree,
                     std::string jumpModelCompRatio, std::string jumpLocation,
                     std::string comparabilityRatio, std::string varianceOfCR,
                     std::string pairwiseSignificanceLevel, std::string pairwiseMaxPermutations,
                     std::string madwd);
    // The members are declared in property order, which is not the argument order, and
    // initialisation follows the declarations: ByVars and ByVarsAsDelimString come first.
    LEDGERFLOW_ITEM_BODY(SessionPrintInfo, LEDGERFLOW_FIELDS_SessionPrintInfo)
};

// The add operations accept any arguments, so a wrong count or type shows up as a compile error
// inside Append and not at the call's own signature. The get operations return the vector by
// non-const reference: callers can change, remove or reorder rows directly, and a reference to a
// row does not survive the vector's growth. AddDataPoint and AddEstBMItem each exist in two list
// classes with different row types.
LEDGERFLOW_LIST(Cohort_List_Main, Cohort_ID_Info, AddCohortID, GetCohortList)
LEDGERFLOW_LIST(GraphImageList, GraphImageItem, AddImage, GetImageList)
LEDGERFLOW_LIST(DataPoints, DataPoint, AddDataPoint, GetDataPoints)
LEDGERFLOW_LIST(Series_DataPoints, Series_DataPoint, AddSeriesDataPoint, GetSeriesDataPoints)
LEDGERFLOW_LIST(DataPoints_String, DataPoint_S, AddDataPoint, GetDataPoints)
LEDGERFLOW_LIST(ModelEst_ModelStatistics_List, ModelStatistics, AddModelStatisticItem, GetModelStatPoints)
LEDGERFLOW_LIST(ModelEst_JumpModel_List, JumpModel, AddJumpModelItem, GetJumpModelPoints)
LEDGERFLOW_LIST(ModelEst_CompRatio_List, CompRatio, AddCompRatioItem, GetCompRatioPoints)
LEDGERFLOW_LIST(ModelEst_EstimatedBM_List, EstimatedBendmarks, AddEstBMItem, GetEstBMPoints)
LEDGERFLOW_LIST(ModelEst_StndParam_List, StandardParameterization, AddStndParamItem, GetStndParameterPoints)
LEDGERFLOW_LIST(ModelEst_GenParam_List, GeneralParameterization, AddGenParamItem, GetGenParameterPoints)
LEDGERFLOW_LIST(ModelEst_CorrMatrixBeta_List, CorrMatrixBeta, AddCorrMatrixBetaItem, GetCorrMatrixPoints)
LEDGERFLOW_LIST(ModelEst_CovarMatrixBeta_List, CovarMatrixBeta, AddCovarMatrixBetaItem, GetCovarMatrixPoints)
LEDGERFLOW_LIST(Trend_EstBM_List, TrendEstimatedBendmarks, AddEstBMItem, GetTrendEstBMPoints)
LEDGERFLOW_LIST(Trend_APC_List, TrendAPCItem, AddTrendAPCItem, GetTrendAPCItems)
LEDGERFLOW_LIST(Trend_AAPC_List, TrendAAPCItem, AddTrendAAPCItem, GetTrendAAPCItems)
LEDGERFLOW_LIST(Trend_AAPC_Comp_List, TrendAAPCCompItem, AddTrendAAPCCompItem, GetTrendAAPCCompItems)
LEDGERFLOW_LIST(BIC_TestNumBM_List, BICTestNumBMItem, AddBICTestNumBMItem, GetBICTestNumBMItems)
LEDGERFLOW_LIST(ModelSelMeth_List, ModelSelectionMethodItem, AddModelSelectionMethodItem,
                GetModelSelectionMethodItems)
LEDGERFLOW_LIST(MADWD_TestNumBM_List, MADWDTestNumBMItem, AddMADWDTestNumBMItem, GetMADWDTestNumBMItems)
LEDGERFLOW_LIST(DDS_SelResults_List, DDSSelResultsItem, AddDDSSelResultsItem, GetDDSSelResultsItems)
LEDGERFLOW_LIST(Perm_TestNumBM_List, PermTestNumBMItem, AddPermTestNumBMItem, GetPermTestNumBMItems)
LEDGERFLOW_LIST(Perm_TestNumBM_Comp_List, PermTestNumBMCompItem, AddPermTestNumBMCompItem,
                GetPermTestNumBMCompItems)
LEDGERFLOW_LIST(Comparison_Test_List, ComparisonTestItem, AddComparisonTestItem, GetComparisonTestItems)
LEDGERFLOW_LIST(Session_Info_Main, SessionPrintInfo, AddSessionInfo, GetSessionInfo)
LEDGERFLOW_LIST(Session_ByVars_Main, Session_ByVar, AddSessionByVar, GetByVars)

}  // namespace Ledgerflow
