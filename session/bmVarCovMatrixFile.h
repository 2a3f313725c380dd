// The variance-covariance matrix file: reading it as text cells, checking it against the data, removing headers.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

// How messages name the file.
extern const char* const VARIANCE_COVARIANCE_MATRIX_NAME;

using bmTextMatrix = BmVector<BmVector<BmString>>;
using bmNumericMatrix = BmVector<BmVector<double>>;

// Appends one row of text cells per non-empty line (plain or ".gz" text) and returns
// true; a missing file appends its message and returns false. The last three
// arguments are accepted and not used.
bool ReadVarianceCovarianceMatrix(BmString sPath, char cDelimiter, bmTextMatrix& matrix, BmString& sMessage,
                                  bool bUnusedHeaderRow, bool bUnusedHeaderColumn, BmVector<BmString> vUnusedLabels);

// Reads the file and checks that it is an N x N matrix (headers aside), symmetric cell
// by cell as text, of numbers in the given separators, with a positive diagonal. The
// matrix keeps what was read; messages are appended.
bool LoadVarianceCovarianceMatrix(bmTextMatrix& matrix, BmString& sMessage, BmString sPath, char cDelimiter,
                                  int iNumObservations, bool bHasHeaderRow, bool bHasHeaderColumn, char cThousands,
                                  char cDecimal);

// A copy without the first cell of every row (header column) and/or without the first
// row (header row).
bmTextMatrix RemoveMatrixHeaders(bmTextMatrix matrix, bool bHasHeaderColumn, bool bHasHeaderRow);
bmNumericMatrix RemoveMatrixHeaders(bmNumericMatrix matrix, bool bHasHeaderColumn, bool bHasHeaderRow);
