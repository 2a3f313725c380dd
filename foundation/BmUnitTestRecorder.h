// BmUnitTestRecorder: typed, tab-separated records of what an engine computation was given and produced.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"

// One line of a unit-test file: its cells, the first a bracketed kind tag.
using UnitTestLine = BmVector<BmString>;
// The lines of one recording, owned by the recording computation.
using UnitTestLineList = BmVector<UnitTestLine>;

// File format: every cell followed by one tab, every line by CR LF, nothing
// else. Integers in plain decimal, doubles in fixed point with exactly 9
// decimals, both in the C numeric locale. A file name is the folder, then
// "UnitTest_" and the computation's word, then the owner's suffix, joined
// with nothing between them.
//
// The add operations append one complete line each (the array-of-vectors
// form one line per element, named "<name> <index>"); the AddToLine forms
// append cells to a line the caller builds.

void UnitTest_AddFileType(UnitTestLineList* list, const BmString& type);
void UnitTest_AddSectionType(UnitTestLineList* list, const BmString& section);
void UnitTest_AddFunction(UnitTestLineList* list, bool withRule, const BmString& name);
void UnitTest_AddLongVariable(UnitTestLineList* list, int32_t value, const BmString& name);
void UnitTest_AddDoubleVariable(UnitTestLineList* list, double value, const BmString& name);
void UnitTest_AddString(UnitTestLineList* list, const BmString& name, const BmString& text);
void UnitTest_AddBoolVariable(UnitTestLineList* list, bool value, const BmString& name);
void UnitTest_AddOneDimensionArrayDouble(UnitTestLineList* list, const OneDimensionArray<double>& values,
                                         const BmString& name);
void UnitTest_AddOneDimensionArrayColumnVector(UnitTestLineList* list, const OneDimensionArray<ColumnVector>& vectors,
                                               const BmString& name);
// count: the number of leading elements to record; a negative count, or one
// not below the length, records them all.
void UnitTest_AddColumnVector(UnitTestLineList* list, const BmString& name, const ColumnVector& vector,
                              int32_t count = -1);
void UnitTest_AddRowVector(UnitTestLineList* list, const BmString& name, const RowVector& vector);
void UnitTest_AddMatrix(UnitTestLineList* list, const BmString& name, const Matrix& matrix);

void UnitTest_AddToLine_Function(UnitTestLine* line, bool withRule, const BmString& name);
void UnitTest_AddToLine_LongVariable(UnitTestLine* line, int32_t value, const BmString& name);
void UnitTest_AddToLine_DoubleVariable(UnitTestLine* line, double value, const BmString& name);
void UnitTest_AddToLine_ColumnVector(UnitTestLine* line, const BmString& name, const ColumnVector& vector,
                                     int32_t count = -1);
void UnitTest_AddToLine_RowVector(UnitTestLine* line, const BmString& name, const RowVector& vector);

// Writes folder + name, replacing an earlier recording through a temporary
// file. A folder that cannot take the file (missing, no access) gives no file
// and no error: recording never stops the computation.
void UnitTest_WriteResultsFile(BmString folder, BmString name, UnitTestLineList list);
// Appends the file's lines to the list, each split at tabs with the cells
// trimmed of blanks and control bytes; runs of tabs count as one separator,
// so empty cells are not read back, and blank lines are skipped. False, with
// the list unchanged, when the file does not exist.
bool UnitTest_ReadResultsFile(UnitTestLineList* list, BmString fileName);
