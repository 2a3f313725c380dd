// bmTextData: the Data table of every cohort of an output file, one model column or one column per model.
#pragma once

#include "results/bmDisplayOptions.h"

#include <string>
#include <vector>

class bmCalcHandler;
class bmCalcData;
class bmWriteExcel;

namespace bmExportDetail {
class Sink;
}

class bmTextData {
public:
    explicit bmTextData(bmCalcHandler* pHandler);

    // Writes the file: the one-column layout when all models share the column or only the
    // final selected model is exported, else one column per model.
    void Write(const char* sFileName, const DataExportOptions* pOptions);
    // The same table into the current worksheet of the workbook.
    void WriteWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions);

private:
    void write(bmExportDetail::Sink& sink);
    void writeOneModelColumn(bmExportDetail::Sink& sink);
    void writeSeparateColumns(bmExportDetail::Sink& sink);
    void GetColumnHeader(bmExportDetail::Sink& sink, const bmCalcData* pData, int iModel, bool bComparisonEntry);
    void separateHeader(bmExportDetail::Sink& sink, const std::vector<const bmCalcData*>& vGroups);

    bmCalcHandler* m_pHandler;
    bool m_bSEPresent = false;
};
