// The workbook export: each chosen table as one sheet, the workbook written only when every sheet succeeded.
#include "export/bmExportWorkbook.h"

#include "export/bmAAPCExport.h"
#include "export/bmTextData.h"
#include "export/bmTextPermTest.h"
#include "export/bmTextReport.h"
#include "export/bmWriteExcel.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

namespace {
// Turns a list of workbook steps into the sheets of one Excel file. ExportWorkbook opens the
// workbook on the handler's session, passes the steps one by one to ExecuteExportExcelOption and
// finishes the file last. For a step that applies to the run, that function adds a sheet named by
// GetWorkbookSheetName and hands the open workbook to the matching table writer. A BmException
// gets the name of each function it passes through added to its call path and travels on, so the
// finishing call is skipped.
const char* const kClass = "bmExportWorkbook";
} // namespace

const char* GetWorkbookSheetName(bmWorkbookStep eStep)
try {
    switch (eStep) {
    case bmWorkbookStep::Data: return "Data";
    case bmWorkbookStep::ModelEstimates: return "Model Estimates";
    case bmWorkbookStep::JumpModel: return "Jump Model";
    case bmWorkbookStep::APCs: return "APCs";
    case bmWorkbookStep::AAPCs: return "AAPCs";
    case bmWorkbookStep::ModelSelection: return "Model Selection";
    case bmWorkbookStep::Comparison: return "Comparison";
    case bmWorkbookStep::SelectionResults: return "Selection Results";
    case bmWorkbookStep::MADWDResults: return "MADWD Results";
    }
    // The switch has no default, so a value cast from outside the enum, such as 10, ends up at
    // this error instead of yielding a name.
    BmException::Generatef("Workbook step %d is not one of the steps 1 to 9.", kClass, static_cast<int>(eStep));
} catch (BmException& e) {
    e.AddCallpath("GetWorkbookSheetName()", kClass);
    throw;
}

void ExecuteExportExcelOption(bmCalcHandler* pHandler, bmWorkbookStep eStep, bmWriteExcel* pExcel,
                              const DataExportOptions* pOptions)
try {
    if (pHandler == nullptr || pExcel == nullptr || pOptions == nullptr)
        BmException::Generate("The workbook export needs an output file, a workbook and its options.", kClass);
    // Looked up before anything is added, so an unknown step raises while the workbook is still
    // unchanged.
    const char* sName = GetWorkbookSheetName(eStep);
    // Returns before NewWorkSheet, so a run without a jump model gets no empty sheet.
    if (eStep == bmWorkbookStep::JumpModel && pHandler->GetSession()->GetInt(bmSession::JUMP_COMP_TYPE) == 0) return;
    pExcel->NewWorkSheet(sName);
    switch (eStep) {
    case bmWorkbookStep::Data: bmTextData(pHandler).WriteWithExcel(pExcel, pOptions); break;
    case bmWorkbookStep::ModelEstimates:
        bmTextReport(pHandler).WriteExportFileWithExcel(pExcel, pOptions, false);
        break;
    case bmWorkbookStep::JumpModel: bmTextReport(pHandler).WriteJumpCRExportFileWithExcel(pExcel, pOptions); break;
    case bmWorkbookStep::APCs: bmTextReport(pHandler).WriteAPCExportFileWithExcel(pExcel, pOptions, true); break;
    case bmWorkbookStep::AAPCs: bmAAPCTools::WriteAAPCExportWithExcel(pHandler, pExcel, pOptions); break;
    case bmWorkbookStep::ModelSelection: bmTextPermTest(pHandler).WriteExportFileWithExcel(pExcel, pOptions); break;
    case bmWorkbookStep::Comparison:
        bmTextPermTest(pHandler).WriteComparisonExportFileWithExcel(pExcel, pOptions);
        break;
    case bmWorkbookStep::SelectionResults:
        bmTextPermTest(pHandler).WriteSelectionResultsExportFileWithExcel(pExcel, pOptions);
        break;
    case bmWorkbookStep::MADWDResults:
        bmTextPermTest(pHandler).WriteMADWDResultsExportFileWithExcel(pExcel, pOptions);
        break;
    }
} catch (BmException& e) {
    e.AddCallpath("ExecuteExportExcelOption()", kClass);
    throw;
}

void ExportWorkbook(bmCalcHandler* pHandler, const char* sFileName, const DataExportOptions* pOptions,
                    const std::vector<bmWorkbookStep>& vSteps)
try {
    // Tested here because the next line already goes through the handler; the options are tested
    // later, by each step.
    if (pHandler == nullptr) BmException::Generate("No output file was given to the workbook export.", kClass);
    bmWriteExcel excel(pHandler->GetSession());
    if (!excel.StartExcelFile(sFileName)) BmException::Generate("Unable to start Excel.", kClass);
    for (bmWorkbookStep e : vSteps) ExecuteExportExcelOption(pHandler, e, &excel, pOptions);
    // Reached only when no step threw, which is what keeps a half-filled workbook from being
    // finished.
    excel.FinishExcelFile();
} catch (BmException& e) {
    e.AddCallpath("ExportWorkbook()", kClass);
    throw;
}
