// bmTextPermTest: the Model Selection, Comparison, Selection Results and MADWD Results export tables.
#pragma once

#include "results/bmDisplayOptions.h"

// Declares a writer that is built on a result handler and offers four tables, each as a text file
// or as a worksheet. The public methods come in such pairs and lead to the same private table
// method, which sees just a Sink. The handler is used again on every write, so it must outlive the
// writer.
class bmCalcHandler;
class bmCalcData;
class bmFTest;
class bmTable;
class bmWriteExcel;

namespace bmExportDetail {
class Sink;
}

class bmTextPermTest {
public:
    explicit bmTextPermTest(bmCalcHandler* pHandler);

    void WriteExportFile(const char* sFileName, const DataExportOptions* pOptions);
    void WriteComparisonExportFile(const char* sFileName, const DataExportOptions* pOptions);
    void WriteSelectionResultsExportFile(const char* sFileName, const DataExportOptions* pOptions);
    void WriteMADWDResultsExportFile(const char* sFileName, const DataExportOptions* pOptions);

    // The same tables into the current worksheet of the workbook.
    void WriteExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions);
    void WriteComparisonExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions);
    void WriteSelectionResultsExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions);
    void WriteMADWDResultsExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions);

private:
    void WriteTableExportFile(bmExportDetail::Sink& sink);
    // iRepeat is 1 for ordinary entries and 2 for comparison entries.
    void WriteTableHeader(bmExportDetail::Sink& sink, int iRepeat);
    void WriteTablePermTest(bmExportDetail::Sink& sink, int iTest, const bmFTest& test, const bmCalcData& data);
    void WriteTableBIC(bmExportDetail::Sink& sink, int iModel, const bmTable& model, const bmCalcData& data);
    void WriteComparisonTable(bmExportDetail::Sink& sink);
    void WriteSelectionResultsTable(bmExportDetail::Sink& sink);
    void WriteTableSelectionResultsHeader(bmExportDetail::Sink& sink);
    void WriteMADWDResultsTable(bmExportDetail::Sink& sink);

    bmCalcHandler* m_pHandler;
    // Set in the constructor from the session; selects between WriteTablePermTest rows and
    // WriteTableBIC rows.
    bool m_bPermutation = false;
};
