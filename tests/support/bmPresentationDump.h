// Prints every grid and label of an output tab from a display manager as TSV (for golden files and for other suites).
#pragma once

#include "presentation/bmOutputDisplayManager.h"

#include <string>

namespace bm_dump {

// Tabs in the output window's numbering: 1 Data, 2 Model Estimates, 3 Trends, 4 Model
// Selection, 5 the advanced tab (6: its cross-cluster form). A grid is printed when it is visible or holds rows: a
// line "grid <name> <rows>", the header line and one line per row (visible columns only,
// tab-separated); a label line "label <name> <visible 0/1>\t<text>" (line breaks as "\n").
std::string DumpTab(const bmOutputDisplayManager& m, int iTab);

// Refreshes every tab of cohort iCohort with its final selected models.
void RefreshAll(bmOutputDisplayManager& m, int iCohort);
// Refreshes every tab of comparison iComparison of cohort iCohort (relation 0 the combined model).
void RefreshPair(bmOutputDisplayManager& m, int iCohort, int iComparison, int iRelation);

}  // namespace bm_dump
