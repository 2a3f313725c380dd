// Cohort_Tree_Storage: the record behind one node of the output window's cohort tree.
#pragma once

#include <string>

// Holds what one tree node needs to be drawn and traced back to its cohort, model and parents. The
// constructor takes every field except the icon position, which starts as not drawn and is written
// later. The fields are public and nothing here checks them against each other, so keeping them
// consistent is up to the code that creates or changes a record.
class Cohort_Tree_Storage {
public:
    // Many neighbouring parameters share a type, so two swapped arguments still compile; keep
    // calls in exactly this order. The strings are taken by value and moved into the fields, so a
    // temporary is not copied. Declaring this constructor removes the default one, so a container
    // can't create blank records, for example through resize(n).
    Cohort_Tree_Storage(std::string sText, std::string sFullCohortName, std::string sNameWithoutBendmark,
                        int iTreeLevel, int iCohortIndex, int iBendmarkIndex, int iParentIndex, int iGrandParentIndex,
                        bool bHasCheckbox, bool bChecked, bool bShowBadCohortIcon, bool bShowExcludedByUserIcon,
                        bool bShowInvalidModelIcon, bool bShowBestFitBendmarkIcon, bool bBestFitBendmarkIconIsDark,
                        bool bDelay, bool bNonDelay, int iDelayCohortIndex, int iJCRCohortIndex,
                        int iJCRDelayNonDelayCohortIndex, bool bComparisonParallel, bool bComparisonNotParallel,
                        int iComparisonActualCohortIndex, int iComparisonRelativeCohortIndex,
                        std::string sFullComparisonCohortName, int iComparisonNPBendmarkForCohortIndex, int iJCRIndex)
        : gsText(std::move(sText)), gsFullCohortName(std::move(sFullCohortName)),
          gsNameWithoutBendmark(std::move(sNameWithoutBendmark)), giTreeLevel(iTreeLevel), giCohortIndex(iCohortIndex),
          giBendmarkIndex(iBendmarkIndex), giParentIndex(iParentIndex), giGrandParentIndex(iGrandParentIndex),
          gbHasCheckbox(bHasCheckbox), gbChecked(bChecked), gbShowBadCohortIcon(bShowBadCohortIcon),
          gbShowExcludedByUserIcon(bShowExcludedByUserIcon), gbShowInvalidModelIcon(bShowInvalidModelIcon),
          gbShowBestFitBendmarkIcon(bShowBestFitBendmarkIcon), gbBestFitBendmarkIconIsDark(bBestFitBendmarkIconIsDark),
          gbDelay(bDelay), gbNonDelay(bNonDelay), giDelayCohortIndex(iDelayCohortIndex),
          giJCRCohortIndex(iJCRCohortIndex), giJCRDelayNonDelayCohortIndex(iJCRDelayNonDelayCohortIndex),
          gbComparisonParallel(bComparisonParallel), gbComparisonNotParallel(bComparisonNotParallel),
          giComparisonActualCohortIndex(iComparisonActualCohortIndex),
          giComparisonRelativeCohortIndex(iComparisonRelativeCohortIndex),
          gsFullComparisonCohortName(std::move(sFullComparisonCohortName)),
          giComparisonNPBendmarkForCohortIndex(iComparisonNPBendmarkForCohortIndex), giJCRIndex(iJCRIndex)
    {
    }

    // The node text as added, with the trailing blanks that reserve room for the icons.
    std::string gsText;
    std::string gsFullCohortName;
    std::string gsNameWithoutBendmark;
    // The numbers and flags from here to giJCRIndex have no default value and rely on the
    // constructor's initialiser list. A new field needs an entry there or a default here, or it
    // holds an indeterminate value.
    int giTreeLevel;
    int giCohortIndex;
    // Bendmarks of a model node; -1 on cohort and grouping nodes; 0 on an unanalysed cohort's node.
    int giBendmarkIndex;
    int giParentIndex;
    int giGrandParentIndex;
    bool gbHasCheckbox;
    // Stored independently of gbHasCheckbox, so a record can be checked without having a checkbox.
    bool gbChecked;
    bool gbShowBadCohortIcon;
    bool gbShowExcludedByUserIcon;
    bool gbShowInvalidModelIcon;
    bool gbShowBestFitBendmarkIcon;
    bool gbBestFitBendmarkIconIsDark;
    // Two separate flags rather than one, so a record can have neither set; don't read a false
    // gbDelay as a true gbNonDelay.
    bool gbDelay;
    bool gbNonDelay;
    int giDelayCohortIndex;
    int giJCRCohortIndex;
    int giJCRDelayNonDelayCohortIndex;
    // As with the delay flags, both of these can be false, so test the one that is meant.
    bool gbComparisonParallel;
    bool gbComparisonNotParallel;
    int giComparisonActualCohortIndex;
    int giComparisonRelativeCohortIndex;
    std::string gsFullComparisonCohortName;
    int giComparisonNPBendmarkForCohortIndex;
    int giJCRIndex;
    // Where the status icon was last drawn, for the tool tips; -1 until drawn.
    int giIconPosX = -1;
    // Starts at -1 together with giIconPosX; set both when the icon is drawn, or the pair
    // describes no real position.
    int giIconPosY = -1;
};
