// The AAPC export table: one line per average percent change range of every exported model.
#pragma once

#include "results/bmDisplayOptions.h"

class bmCalcHandler;
class bmWriteExcel;

// Beside the AAPC range helpers of the output tables, whose namespace it shares.
namespace bmAAPCTools {

// Writes the AAPC file. Models whose interval method asks for it get their AAPC intervals
// computed again (on a copy: the output file's records are not changed).
void WriteAAPCExport(bmCalcHandler* pHandler, const char* sFileName, const DataExportOptions* pOptions);
// The same table into the current worksheet of the workbook.
void WriteAAPCExportWithExcel(bmCalcHandler* pHandler, bmWriteExcel* pExcel, const DataExportOptions* pOptions);

} // namespace bmAAPCTools
