// Field tables of the item classes, the two constructors that do not take
// their fields in property order, and the registry of all item classes.
#include "ledgerflow/Items.h"

namespace Ledgerflow {

// Describes each row class at run time, so that code can find a class by name and its fields by
// position without knowing the C++ type. A macro gives every class a StaticType that holds its
// name and field table, AllItemTypes gathers these tables, and FindItemType searches them.
// FieldIndex then turns a field name into the position that Item::Value takes. The two
// constructors at the end map long argument lists onto the members by position.
const char* FieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Int: return "int";
    case FieldType::Bool: return "bool";
    case FieldType::Double: return "double";
    case FieldType::Text: return "text";
    case FieldType::Bytes: return "bytes";
    case FieldType::TextList: return "text list";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new field type has no case.
    return "unknown";
}

std::string ItemType::FullName() const
{
    return std::string("Ledgerflow::") + name;
}

// Compares the names one by one, case included, and returns the first match. Test for -1 before
// using the result as the index of Item::Value: that parameter is unsigned, so -1 would turn into
// a huge position.
int ItemType::FieldIndex(std::string_view fieldName) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fieldName == fields[i].name)
            return static_cast<int>(i);
    return -1;
}

// FIELDS is itself the name of a macro; it is called here with LF_INFO to produce the entries of
// the field table. #Name turns the class name into text, so renaming a class also changes the name
// that FindItemType matches. The local static is built on the first call and keeps its address
// until the program ends, which lets other code hold pointers to it.
#define LEDGERFLOW_ITEM_TYPE(Name, FIELDS)                                   \
    const ItemType& Name::StaticType()                                       \
    {                                                                        \
        static const ItemType type{#Name, {FIELDS(LF_INFO)}};                \
        return type;                                                         \
    }

// Some classes share one field list, such as StandardParameterization and GeneralParameterization,
// or CorrMatrixBeta and CovarMatrixBeta. Each still gets an ItemType of its own, so they stay
// distinct by name and address, but a change to a shared list changes both classes. A new class
// needs a line here and an entry in AllItemTypes, or FindItemType will not know it.
LEDGERFLOW_ITEM_TYPE(Cohort_ID_Info, LEDGERFLOW_FIELDS_Cohort_ID_Info)
LEDGERFLOW_ITEM_TYPE(GraphImageItem, LEDGERFLOW_FIELDS_GraphImageItem)
LEDGERFLOW_ITEM_TYPE(DataPoint, LEDGERFLOW_FIELDS_DataPoint)
LEDGERFLOW_ITEM_TYPE(Series_DataPoint, LEDGERFLOW_FIELDS_Series_DataPoint)
LEDGERFLOW_ITEM_TYPE(DataPoint_S, LEDGERFLOW_FIELDS_DataPoint_S)
LEDGERFLOW_ITEM_TYPE(ModelStatistics, LEDGERFLOW_FIELDS_ModelStatistics)
LEDGERFLOW_ITEM_TYPE(JumpModel, LEDGERFLOW_FIELDS_JumpModel)
LEDGERFLOW_ITEM_TYPE(CompRatio, LEDGERFLOW_FIELDS_CompRatio)
LEDGERFLOW_ITEM_TYPE(EstimatedBendmarks, LEDGERFLOW_FIELDS_EstimatedBendmarks)
LEDGERFLOW_ITEM_TYPE(StandardParameterization, LEDGERFLOW_FIELDS_Parameterization)
LEDGERFLOW_ITEM_TYPE(GeneralParameterization, LEDGERFLOW_FIELDS_Parameterization)
LEDGERFLOW_ITEM_TYPE(CorrMatrixBeta, LEDGERFLOW_FIELDS_MatrixBeta)
LEDGERFLOW_ITEM_TYPE(CovarMatrixBeta, LEDGERFLOW_FIELDS_MatrixBeta)
LEDGERFLOW_ITEM_TYPE(TrendEstimatedBendmarks, LEDGERFLOW_FIELDS_EstimatedBendmarks)
LEDGERFLOW_ITEM_TYPE(TrendAPCItem, LEDGERFLOW_FIELDS_TrendAPCItem)
LEDGERFLOW_ITEM_TYPE(TrendAAPCItem, LEDGERFLOW_FIELDS_TrendAAPCItem)
LEDGERFLOW_ITEM_TYPE(TrendAAPCCompItem, LEDGERFLOW_FIELDS_TrendAAPCCompItem)
LEDGERFLOW_ITEM_TYPE(BICTestNumBMItem, LEDGERFLOW_FIELDS_BICTestNumBMItem)
LEDGERFLOW_ITEM_TYPE(ModelSelectionMethodItem, LEDGERFLOW_FIELDS_ModelSelectionMethodItem)
LEDGERFLOW_ITEM_TYPE(MADWDTestNumBMItem, LEDGERFLOW_FIELDS_MADWDTestNumBMItem)
LEDGERFLOW_ITEM_TYPE(DDSSelResultsItem, LEDGERFLOW_FIELDS_DDSSelResultsItem)
LEDGERFLOW_ITEM_TYPE(PermTestNumBMItem, LEDGERFLOW_FIELDS_PermTestNumBMItem)
LEDGERFLOW_ITEM_TYPE(PermTestNumBMCompItem, LEDGERFLOW_FIELDS_PermTestNumBMItem)
LEDGERFLOW_ITEM_TYPE(ComparisonTestItem, LEDGERFLOW_FIELDS_ComparisonTestItem)
LEDGERFLOW_ITEM_TYPE(SessionPrintInfo, LEDGERFLOW_FIELDS_SessionPrintInfo)
LEDGERFLOW_ITEM_TYPE(Session_ByVar, LEDGERFLOW_FIELDS_Session_ByVar)

const std::vector<const ItemType*>& AllItemTypes()
{
    // Calling StaticType here builds each table when it is first needed, so the registry does not
    // depend on the order in which static objects of different source files are set up. The
    // entries follow the order of the macro lines above.
    static const std::vector<const ItemType*> types{
        &Cohort_ID_Info::StaticType(), &GraphImageItem::StaticType(), &DataPoint::StaticType(),
        &Series_DataPoint::StaticType(), &DataPoint_S::StaticType(), &ModelStatistics::StaticType(),
        &JumpModel::StaticType(), &CompRatio::StaticType(), &EstimatedBendmarks::StaticType(),
        &StandardParameterization::StaticType(), &GeneralParameterization::StaticType(),
        &CorrMatrixBeta::StaticType(), &CovarMatrixBeta::StaticType(),
        &TrendEstimatedBendmarks::StaticType(), &TrendAPCItem::StaticType(), &TrendAAPCItem::StaticType(),
        &TrendAAPCCompItem::StaticType(), &BICTestNumBMItem::StaticType(),
        &ModelSelectionMethodItem::StaticType(), &MADWDTestNumBMItem::StaticType(),
        &DDSSelResultsItem::StaticType(), &PermTestNumBMItem::StaticType(),
        &PermTestNumBMCompItem::StaticType(), &ComparisonTestItem::StaticType(),
        &SessionPrintInfo::StaticType(), &Session_ByVar::StaticType()};
    return types;
}

const ItemType* FindItemType(std::string_view name)
{
    // substr shortens its length to what is there, so a name shorter than the prefix just fails
    // the comparison. One prefix is removed: "Ledgerflow::DataPoint" is looked up as "DataPoint".
    // The match must then be exact, so "DataPoint" does not find DataPoint_S, and an empty name
    // gives null.
    constexpr std::string_view prefix = "Ledgerflow::";
    if (name.substr(0, prefix.size()) == prefix)
        name.remove_prefix(prefix.size());
    for (const ItemType* type : AllItemTypes())
        if (name == type->name)
            return type;
    return nullptr;
}

// The texts are told apart only by position: text1 is the cohort, text2 the model, text6 the
// degrees of freedom, text8 the Bayesian information and text10 the footnote. The other five are
// accepted and not stored. As all ten have the same type, the compiler does not notice two that
// are swapped.
ModelSelectionMethodItem::ModelSelectionMethodItem(
    int32_t Cohort_ID, int32_t Cohort_BM_Model, int32_t Comparison_Cohort_ID, int32_t Comparison_BM,
    int32_t Relationship, std::string text1, std::string text2, std::string /*text3*/,
    std::string /*text4*/, std::string /*text5*/, std::string text6, std::string /*text7*/,
    std::string text8, std::string /*text9*/, std::string text10)
    : m_Cohort_ID(Cohort_ID), m_Cohort_BM_Model(Cohort_BM_Model),
      m_Comparison_Cohort_ID(Comparison_Cohort_ID), m_Comparison_BM(Comparison_BM),
      m_Relationship(Relationship), m_Cohort(std::move(text1)), m_Model(std::move(text2)),
      m_DegreeFreedom(std::move(text6)), m_BayesianInfo(std::move(text8)), m_Footnote(std::move(text10))
{
}

// Replaces an empty list with one explanatory entry, so the stored list has at least one element.
static TextList ByVarsOrNone(const TextList& byVars)
{
    if (byVars.empty())
        return TextList{"No by variables"};
    return byVars;
}

// Puts the separator between entries only: "A" and "B" give "A // B", and a single entry comes
// back unchanged. An empty list would give an empty text, but SessionPrintInfo passes the list
// after ByVarsOrNone, so there the result is "No by variables".
static std::string JoinByVars(const TextList& byVars)
{
    std::string joined;
    for (std::size_t i = 0; i < byVars.size(); ++i) {
        if (i > 0)
            joined += " // ";
        joined += byVars[i];
    }
    return joined;
}

// The joined text is built from the member m_ByVars, not from the parameter, so that it includes
// the replacement for an empty list. Members are initialized in the order of their declaration,
// whatever the order written here, so m_ByVars must stay declared before m_ByVarsAsDelimString.
// The parameters do not follow the order of the members: method, for instance, comes right after
// maxNumBMs but is stored after the delay variables. Most are strings, so check a call against
// this list position by position.
SessionPrintInfo::SessionPrintInfo(
    std::string programVersion, std::string fileVersion, std::string inputDataFile,
    std::string heteroscErrorOption, std::string rateObtainedFrom, std::string type,
    std::string dependentVar, std::string countVar, std::string popVar, std::string ratePropVar,
    std::string standardError, std::string groupVar, std::string standPopVar, std::string independentVar,
    std::string excludeLastDataPt, std::string shiftDataPtsBy, std::string model, int32_t minNumBMs,
    int32_t maxNumBMs, std::string method, std::string autocorrErrorOption, std::string minNumObsBMToEnd,
    std::string minNumObsBetweenBMs, std::string minPointsBetweenXs, std::string modelSelectionMethod,
    std::string overallSigLevel, std::string maxNumRandPermData, std::string earlyStoppingOption,
    bool comparisonRun, std::string comparisonType, std::string pairwiseComparison, const TextList& byVars,
    bool delayAdjustedData, std::string delayAdjType, std::string aapcType, std::string numberResamples,
    std::string ratesPerN, std::string fileDelimiter, std::string missingCharacter,
    std::string containsColHeaders, bool entireAAPCRange, std::string lastNAAPCRangeOne,
    std::string lastNAAPCRangeTwo, std::string delayVar, std::string delaySEVar,
    std::string aapcAdditionalRangeOne, std::string aapcAdditionalRangeTwo,
    std::string aapcAdditionalRangeThree, std::string jumpModelCompRatio, std::string jumpLocation,
    std::string comparabilityRatio, std::string varianceOfCR, std::string pairwiseSignificanceLevel,
    std::string pairwiseMaxPermutations, std::string madwd)
    : m_ByVars(ByVarsOrNone(byVars)), m_ByVarsAsDelimString(JoinByVars(m_ByVars)),
      m_Program_Version(std::move(programVersion)), m_File_Version(std::move(fileVersion)),
      m_Input_Data_File(std::move(inputDataFile)), m_Heterosc_Error_Option(std::move(heteroscErrorOption)),
      m_Rate_Obtained_From(std::move(rateObtainedFrom)), m_Type(std::move(type)),
      m_Dependent_Var(std::move(dependentVar)), m_Count_Var(std::move(countVar)),
      m_Pop_Var(std::move(popVar)), m_Rate_Prop_Var(std::move(ratePropVar)),
      m_Standard_Error(std::move(standardError)), m_Group_Var(std::move(groupVar)),
      m_Stand_Pop_Var(std::move(standPopVar)), m_Independent_Var(std::move(independentVar)),
      m_Exclude_Last_Data_Pt(std::move(excludeLastDataPt)), m_Shift_Data_Pts_By(std::move(shiftDataPtsBy)),
      m_Model(std::move(model)), m_Min_Num_BMs(minNumBMs), m_Max_Num_BMs(maxNumBMs),
      m_DelayAdjustedData(delayAdjustedData), m_Delay_Adj_Type(std::move(delayAdjType)),
      m_Rates_Per_N(std::move(ratesPerN)), m_File_Delimiter(std::move(fileDelimiter)),
      m_Missing_Character(std::move(missingCharacter)), m_Contains_Col_Headers(std::move(containsColHeaders)),
      m_Delay_Var(std::move(delayVar)), m_Delay_SE_Var(std::move(delaySEVar)), m_Method(std::move(method)),
      m_Autocorr_Error_Option(std::move(autocorrErrorOption)),
      m_MinNumObs_BM_to_End(std::move(minNumObsBMToEnd)),
      m_MinNumObs_Between_BMs(std::move(minNumObsBetweenBMs)),
      m_MinPoints_Between_Xs(std::move(minPointsBetweenXs)),
      m_Model_Selection_Method(std::move(modelSelectionMethod)),
      m_Overall_Sig_Level(std::move(overallSigLevel)), m_MaxNum_Rand_Perm_Data(std::move(maxNumRandPermData)),
      m_Early_Stopping_Option(std::move(earlyStoppingOption)), m_AAPC_Type(std::move(aapcType)),
      m_Number_Resamples(std::move(numberResamples)), m_EntireAAPCRange(entireAAPCRange),
      m_Last_N_AAPC_Range_One(std::move(lastNAAPCRangeOne)),
      m_Last_N_AAPC_Range_Twp(std::move(lastNAAPCRangeTwo)),
      m_AAPC_Additonal_Range_One(std::move(aapcAdditionalRangeOne)),
      m_AAPC_Additional_Range_Two(std::move(aapcAdditionalRangeTwo)),
      m_AAPC_Additional_Range_Three(std::move(aapcAdditionalRangeThree)),
      m_Jump_Model_Comp_Ratio(std::move(jumpModelCompRatio)), m_Jump_Location(std::move(jumpLocation)),
      m_Comparability_Ratio(std::move(comparabilityRatio)), m_Variance_Of_CR(std::move(varianceOfCR)),
      m_MADWD(std::move(madwd)), m_ComparisonRun(comparisonRun), m_ComparisonType(std::move(comparisonType)),
      m_PairwiseComparison(std::move(pairwiseComparison)),
      m_Pairwise_Significance_Level(std::move(pairwiseSignificanceLevel)),
      m_Pairwise_Max_Permutations(std::move(pairwiseMaxPermutations))
{
}

}  // namespace Ledgerflow
