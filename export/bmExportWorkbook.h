// The workbook export: the chosen tables of an output file as the sheets of one workbook.
#pragma once

#include "results/bmDisplayOptions.h"

#include <vector>

class bmCalcHandler;
class bmWriteExcel;

// The workbook steps, each one sheet.
enum class bmWorkbookStep : int {
    Data = 1,
    ModelEstimates = 2,
    JumpModel = 3,
    APCs = 4,
    AAPCs = 5,
    ModelSelection = 6,
    Comparison = 7,
    SelectionResults = 8,
    MADWDResults = 9
};

// The sheet name of a step ("Data", "Model Estimates", ...); an unknown step raises.
const char* GetWorkbookSheetName(bmWorkbookStep eStep);

// Adds the step's sheet and writes its table into it. The Jump Model step is taken only for
// runs with a jump or comparability-ratio model.
void ExecuteExportExcelOption(bmCalcHandler* pHandler, bmWorkbookStep eStep, bmWriteExcel* pExcel,
                              const DataExportOptions* pOptions);

// Writes the steps in order into the workbook sFileName. Any failure of a step fails the
// whole export: the workbook is not written and a file of that name keeps what it held.
void ExportWorkbook(bmCalcHandler* pHandler, const char* sFileName, const DataExportOptions* pOptions,
                    const std::vector<bmWorkbookStep>& vSteps);
