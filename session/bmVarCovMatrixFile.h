// The variance-covariance matrix file: reading it as text cells, checking it against the data, removing headers.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>
#include <functional>
#include <string>

// How messages name the file.
extern const char* const VARIANCE_COVARIANCE_MATRIX_NAME;

using bmTextMatrix = BmVector<BmVector<BmString>>;
using bmNumericMatrix = BmVector<BmVector<double>>;

// One non-empty line of a matrix file split into its cells as BmStringTokenizer splits it
// (at every delimiter, no quotes, each cell without its leading spaces). The cells lie one
// after another in one text, each ending in a NUL, so that a row of thousands of cells
// costs one allocation and a cell is a C string in place.
class bmVarCovRow {
public:
    // sLine has been trimmed of its spaces and is not empty.
    void Split(const BmString& sLine, char cDelimiter);
    uint32_t GetNumCells() const { return m_iCells; }
    // The cells in order: the first, then each one after the previous one's NUL.
    const char* GetFirstCell() const { return m_sCells.c_str(); }
    static const char* NextCell(const char* pCell);
    const std::string& GetCellText() const { return m_sCells; }
    BmVector<BmString> GetCells() const;

private:
    std::string m_sCells;
    uint32_t m_iCells = 0;
};

// Calls fnRow for every non-empty line of the file (plain or ".gz" text) in file order,
// after the line's spaces at both ends are removed.
void ForEachVarianceCovarianceRow(const BmString& sPath, char cDelimiter,
                                  const std::function<void(const bmVarCovRow&)>& fnRow);

// How a matrix file is written: the delimiter, the header row of column labels and the
// header column of row labels, and the separators of its numbers.
struct bmVarCovLayout {
    char cDelimiter = '\t';
    bool bHasHeaderRow = false;
    bool bHasHeaderColumn = false;
    char cThousands = ',';
    char cDecimal = '.';
};

// The checks of LoadVarianceCovarianceMatrix in one reading of the file, with the same
// verdict and messages, keeping each cell's text once and only while the counts are still
// right: a first row of another width than N keeps nothing. fnRow sees every row as it is
// read. When the file passes, pValues (when given) receives the numbers without the
// headers, one row after another; otherwise it may hold the rows checked before the
// failing cell.
bool CheckVarianceCovarianceMatrix(const BmString& sPath, const bmVarCovLayout& layout, int iNumObservations,
                                   BmString& sMessage, bmNumericMatrix* pValues,
                                   const std::function<void(const bmVarCovRow&)>& fnRow = {});

// Calls fnRow for every row as ForEachVarianceCovarianceRow does and returns true; a
// missing file appends its message and returns false (the preview's reading).
bool ReadVarianceCovarianceRows(const BmString& sPath, char cDelimiter, BmString& sMessage,
                                const std::function<void(const bmVarCovRow&)>& fnRow);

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
