// Cohort_Display_Filter: which cohorts and models the cohort tree shows, and the two tests the tree build asks of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

class Cohort_Display_Filter {
public:
    Cohort_Display_Filter() = default;
    // Every member is copied, the by-variable lists element by element (none stays none).
    Cohort_Display_Filter(const Cohort_Display_Filter&) = default;
    Cohort_Display_Filter& operator=(const Cohort_Display_Filter&) = default;

    enum ModelChoice : int { AllModels = 0, FinalSelectedModel = 1, SpecificModel = 2 };

    bool bViewValidCohorts = true;
    bool bViewInvalidCohorts = true;
    bool bViewExcludedCohorts = true;
    bool bViewInvalidModels = true;
    bool bEnableInvalidCohorts = true;
    bool bEnableExcludedCohorts = true;
    bool bEnableInvalidModels = true;
    int iValidCohortsToView = AllModels;
    int iSpecificModelBendmarkIndex = 0;
    bool bViewSpecificByVars = false;
    bool bViewMultipleCohortsSimultaneouslyEnabled = true;
    bool bViewMultipleCohortsSimultaneously = false;
    std::string sFilterText;
    // Parallel lists of chosen (by-variable name, value) pairs, the pairs of one by-variable consecutive.
    std::optional<std::vector<std::string>> lstSpecificByVarNames;
    std::optional<std::vector<std::string>> lstSpecificByVarValues;

    // Any view or enable flag, the choice, the number, the restriction, the multiple view,
    // the text, or the lists' presence, length or any element differs.
    bool IsValueDifferent(const Cohort_Display_Filter& other) const;

    // "All Cohorts Selected", or the number of cohorts the by-variable choice keeps and
    // " Cohorts Selected" (the last by-variable counting its pairs in a comparison run).
    std::string GetSelectedByVarNames(bool bUsingSpecificByVars, bool bComparison) const;

    // The model test of a tree node: decided by the node's kind first (excluded, else
    // invalid cohort, else fails MADWD, else valid), then by that kind's flag only, so a
    // model that fails MADWD is hidden while "Fails MADWD" is off whatever the model choice.
    bool ShowDisplayFilterCohortBM(int iFinalSelectedBendmarks, int iBendmarks, bool bInvalidCohort,
                                   bool bExcludedCohort, bool bInvalidModel) const;

    // The label test: the text (some label part contains it, ignoring case; no parts fail)
    // and the by-variable values (every restricted by-variable has one of its chosen values).
    bool ShowDisplayFilterCohortByVar(const std::vector<std::string>& vLabelParts, bool bTestText,
                                      bool bTestByVars) const;
};
