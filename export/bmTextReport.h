// bmTextReport: the Model Estimates, Final Selected Model, APC and Jump Model export tables.
#pragma once

#include "results/bmDisplayOptions.h"

class bmCalcHandler;
class bmCalcData;
class bmTable;
class bmWriteExcel;

namespace bmExportDetail {
class Sink;
}

class bmTextReport {
public:
    explicit bmTextReport(bmCalcHandler* pHandler);

    // One line per segment of every exported model; bCombine adds the APC columns.
    void WriteExportFile(const char* sFileName, const DataExportOptions* pOptions, bool bCombine);
    // One line per fitted entry: its final selected number of bendmarks.
    void WriteFinalSelectedModelExportFile(const char* sFileName, const DataExportOptions* pOptions);
    // One line per segment (bAllSegments) or per model (its last segment) with the APC.
    void WriteAPCExportFile(const char* sFileName, const DataExportOptions* pOptions, bool bAllSegments);
    // One line per model with its jump and comparability-ratio estimates.
    void WriteJumpCRExportFile(const char* sFileName, const DataExportOptions* pOptions);

    // The same tables into the current worksheet of the workbook.
    void WriteExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions, bool bCombine);
    void WriteAPCExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions, bool bAllSegments);
    void WriteJumpCRExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions);

private:
    void WriteTableHeader(bmExportDetail::Sink& sink, bool bCombine, int iRepeat);
    void WriteTableReport(bmExportDetail::Sink& sink, bool bCombine);
    void WriteFinalSelectedModel(bmExportDetail::Sink& sink);
    void WriteAPCTable(bmExportDetail::Sink& sink, bool bAllSegments);
    void WriteAPCSegment(bmExportDetail::Sink& sink, const bmCalcData& data, const bmTable& model, int iModel,
                         int iSegment);
    void WriteJumpCRHeader(bmExportDetail::Sink& sink);
    void WriteTableReportJumpCR(bmExportDetail::Sink& sink);
    void WriteJumpAndCRSegment(bmExportDetail::Sink& sink, const bmCalcData& data, const bmTable& model);

    bmCalcHandler* m_pHandler;
    bool m_bComparisonHeaderWritten = false;
};
