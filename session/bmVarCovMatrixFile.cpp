// The variance-covariance matrix file: reading and checking.
#include "session/bmVarCovMatrixFile.h"

#include "foundation/BmIO_File.h"
#include "foundation/BmLineReader.h"
#include "session/detail/bmMatrixCellNumber.h"

#include <cstring>
#include <vector>

const char* const VARIANCE_COVARIANCE_MATRIX_NAME = "Variance-Covariance Matrix";

void bmVarCovRow::Split(const BmString& sLine, char cDelimiter)
{
    const char* p = sLine.GetCString();
    const char* const pEnd = p + sLine.GetLength();
    m_sCells.clear();
    m_sCells.reserve(static_cast<size_t>(pEnd - p) + 1);
    m_iCells = 0;
    // A line without a delimiter is one cell; each delimiter starts another, so one at the
    // end leaves an empty last cell.
    for (;;) {
        const char* pCell = p;
        while (p < pEnd && *p != cDelimiter) ++p;
        while (pCell < p && *pCell == ' ') ++pCell;
        m_sCells.append(pCell, static_cast<size_t>(p - pCell));
        m_sCells.push_back('\0');
        ++m_iCells;
        if (p == pEnd) break;
        ++p;
    }
}

const char* bmVarCovRow::NextCell(const char* pCell) { return pCell + std::strlen(pCell) + 1; }

BmVector<BmString> bmVarCovRow::GetCells() const
{
    BmVector<BmString> vCells;
    const char* pCell = GetFirstCell();
    for (uint32_t k = 0; k < m_iCells; ++k, pCell = NextCell(pCell)) vCells.AddElement(BmString(pCell));
    return vCells;
}

void ForEachVarianceCovarianceRow(const BmString& sPath, char cDelimiter,
                                  const std::function<void(const bmVarCovRow&)>& fnRow)
try {
    BmLineReader reader(sPath.GetCString());
    BmString sLine;
    bmVarCovRow row;
    while (reader.ReadLine(sLine)) {
        // The trimming stops at a NUL, as every text of the line's cells does.
        sLine.DeblankOnlySpace();
        if (sLine.GetIsEmpty()) continue;
        row.Split(sLine, cDelimiter);
        fnRow(row);
    }
} catch (BmException& e) {
    e.AddCallpath("ReadVarianceCovarianceMatrix()", "frmSession");
    throw;
}

namespace {

void AppendMissingFileMessage(BmString& sMessage, const BmString& sPath)
{
    sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file: " << sPath << " does not exist.\n";
}

void AppendCountMessage(BmString& sMessage, int n, const char* sWhat)
{
    sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file does not have " << n << " " << sWhat
             << ".\n\nThere are " << n << " observations in the data file.  The " << VARIANCE_COVARIANCE_MATRIX_NAME
             << " file must contain " << n << " rows " << " and " << n << " columns.\n";
}

// The cell checks of an N x N matrix whose rows have the right number of cells, in the
// order of the session editor's checks: row by row, and in a row cell by cell, symmetry
// (as text), then number, then (on the diagonal) a positive value; the first failing
// cell ends them. vRows holds each row's cells with the header cell, if any, first.
bool CheckCells(const std::vector<std::string>& vRows, int n, const bmVarCovLayout& layout, BmString& sMessage,
                bmNumericMatrix* pValues)
{
    // Cell (j, i) is found through a cursor per row that stands on column i of the row
    // while row i is checked, and moves on once compared: the rows are walked once,
    // however large the matrix.
    std::vector<const char*> vBegin, vMirror;
    vBegin.reserve(vRows.size());
    for (const std::string& sRow : vRows) {
        const char* p = sRow.c_str();
        vBegin.push_back(layout.bHasHeaderColumn ? bmVarCovRow::NextCell(p) : p);
    }
    vMirror = vBegin;
    for (int i = 1; i <= n; ++i) {
        BmVector<double> vValues;
        const char* pCell = vBegin[static_cast<size_t>(i - 1)];
        for (int j = 1; j <= n; ++j) {
            // Byte by byte as the texts compare; equal texts have the one length.
            const char*& pMirror = vMirror[static_cast<size_t>(j - 1)];
            size_t k = 0;
            while (pCell[k] != '\0' && pCell[k] == pMirror[k]) ++k;
            if (pCell[k] != pMirror[k]) {
                sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " is not symmetrical.\nCell (" << i << ", " << j
                         << ") does not equal cell (" << j << ", " << i << ")\n";
                return false;
            }
            double dValue = 0.0;
            if (!bmSessionDetail::ReadMatrixCellNumber(dValue, pCell, layout.cThousands, layout.cDecimal)) {
                sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file contains a value in cell (" << i << ", "
                         << j << ") that is not a number.  Value: " << pCell << "\n";
                return false;
            }
            if (i == j && !(dValue > 0.0)) {
                sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file conatins a value in cell (" << i << ", "
                         << j << ") that is not positive.  All values along the diagonal must be positive numbers. Value: "
                         << dValue << "\n";
                return false;
            }
            if (pValues != nullptr) vValues.AddElement(dValue);
            pCell += k + 1;
            pMirror += k + 1;
        }
        if (pValues != nullptr) pValues->AddElement(vValues);
    }
    return true;
}

} // namespace

bool CheckVarianceCovarianceMatrix(const BmString& sPath, const bmVarCovLayout& layout, int iNumObservations,
                                   BmString& sMessage, bmNumericMatrix* pValues,
                                   const std::function<void(const bmVarCovRow&)>& fnRow)
try {
    if (!BmIO_FileExists(sPath.GetCString())) {
        AppendMissingFileMessage(sMessage, sPath);
        return false;
    }
    const int n = iNumObservations;
    const int64_t iHeaderRow = layout.bHasHeaderRow ? 1 : 0;
    const int64_t iHeaderColumn = layout.bHasHeaderColumn ? 1 : 0;
    bool bColumnsFailed = false;
    int64_t iRows = 0;
    std::vector<std::string> vRows;
    ForEachVarianceCovarianceRow(sPath, layout.cDelimiter, [&](const bmVarCovRow& row) {
        if (fnRow) fnRow(row);
        ++iRows;
        if (static_cast<int64_t>(row.GetNumCells()) - iHeaderColumn != n) bColumnsFailed = true;
        // Once a count is wrong no cell is checked: nothing more is kept.
        if (bColumnsFailed || iRows - iHeaderRow > n) {
            std::vector<std::string>().swap(vRows);
            return;
        }
        if (iRows > iHeaderRow) vRows.push_back(row.GetCellText());
    });
    if (bColumnsFailed) AppendCountMessage(sMessage, n, "columns");
    if (iRows - iHeaderRow != n) {
        AppendCountMessage(sMessage, n, "rows");
        return false;
    }
    if (bColumnsFailed) return false;
    return CheckCells(vRows, n, layout, sMessage, pValues);
} catch (BmException& e) {
    e.AddCallpath("LoadVarianceCovarianceMatrix()", "bmTools");
    throw;
}

bool ReadVarianceCovarianceRows(const BmString& sPath, char cDelimiter, BmString& sMessage,
                                const std::function<void(const bmVarCovRow&)>& fnRow)
{
    if (!BmIO_FileExists(sPath.GetCString())) {
        AppendMissingFileMessage(sMessage, sPath);
        return false;
    }
    ForEachVarianceCovarianceRow(sPath, cDelimiter, fnRow);
    return true;
}

bool ReadVarianceCovarianceMatrix(BmString sPath, char cDelimiter, bmTextMatrix& matrix, BmString& sMessage,
                                  bool /*bUnusedHeaderRow*/, bool /*bUnusedHeaderColumn*/,
                                  BmVector<BmString> /*vUnusedLabels*/)
{
    return ReadVarianceCovarianceRows(sPath, cDelimiter, sMessage,
                                      [&matrix](const bmVarCovRow& row) { matrix.AddElement(row.GetCells()); });
}

bool LoadVarianceCovarianceMatrix(bmTextMatrix& matrix, BmString& sMessage, BmString sPath, char cDelimiter,
                                  int iNumObservations, bool bHasHeaderRow, bool bHasHeaderColumn, char cThousands,
                                  char cDecimal)
{
    const bmVarCovLayout layout{cDelimiter, bHasHeaderRow, bHasHeaderColumn, cThousands, cDecimal};
    return CheckVarianceCovarianceMatrix(sPath, layout, iNumObservations, sMessage, nullptr,
                                         [&matrix](const bmVarCovRow& row) { matrix.AddElement(row.GetCells()); });
}

namespace {

template <class T>
BmVector<BmVector<T>> WithoutHeaders(const BmVector<BmVector<T>>& matrix, bool bHasHeaderColumn, bool bHasHeaderRow)
{
    BmVector<BmVector<T>> result;
    for (uint32_t r = bHasHeaderRow ? 1u : 0u; r < matrix.GetNumElements(); ++r) {
        const BmVector<T>& vRow = matrix.GetElement(r);
        BmVector<T> vNew;
        for (uint32_t c = bHasHeaderColumn ? 1u : 0u; c < vRow.GetNumElements(); ++c) vNew.AddElement(vRow.GetElement(c));
        result.AddElement(vNew);
    }
    return result;
}

} // namespace

bmTextMatrix RemoveMatrixHeaders(bmTextMatrix matrix, bool bHasHeaderColumn, bool bHasHeaderRow)
{
    return WithoutHeaders(matrix, bHasHeaderColumn, bHasHeaderRow);
}

bmNumericMatrix RemoveMatrixHeaders(bmNumericMatrix matrix, bool bHasHeaderColumn, bool bHasHeaderRow)
{
    return WithoutHeaders(matrix, bHasHeaderColumn, bHasHeaderRow);
}
