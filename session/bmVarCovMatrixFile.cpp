// The variance-covariance matrix file: reading and checking.
#include "session/bmVarCovMatrixFile.h"

#include "foundation/BmIO_File.h"
#include "foundation/BmLineReader.h"
#include "foundation/BmStringTokenizer.h"
#include "session/bmTools.h"

const char* const VARIANCE_COVARIANCE_MATRIX_NAME = "Variance-Covariance Matrix";

bool ReadVarianceCovarianceMatrix(BmString sPath, char cDelimiter, bmTextMatrix& matrix, BmString& sMessage,
                                  bool /*bUnusedHeaderRow*/, bool /*bUnusedHeaderColumn*/,
                                  BmVector<BmString> /*vUnusedLabels*/)
try {
    if (!BmIO_FileExists(sPath.GetCString())) {
        sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file: " << sPath << " does not exist.\n";
        return false;
    }
    const char sDelimiter[2] = {cDelimiter, '\0'};
    BmLineReader reader(sPath.GetCString());
    BmString sLine;
    while (reader.ReadLine(sLine)) {
        sLine.DeblankOnlySpace();
        if (sLine.GetIsEmpty()) continue;
        BmStringTokenizer tokenizer(sLine.GetCString(), sDelimiter);
        const int32_t iNumCells = static_cast<int32_t>(tokenizer.GetNumTokens());
        BmVector<BmString> vRow;
        for (int32_t i = 0; i < iNumCells; ++i) vRow.AddElement(tokenizer.GetToken(i));
        matrix.AddElement(vRow);
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("ReadVarianceCovarianceMatrix()", "frmSession");
    throw;
}

namespace {

void AppendCountMessage(BmString& sMessage, int n, const char* sWhat)
{
    sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file does not have " << n << " " << sWhat
             << ".\n\nThere are " << n << " observations in the data file.  The " << VARIANCE_COVARIANCE_MATRIX_NAME
             << " file must contain " << n << " rows " << " and " << n << " columns.\n";
}

} // namespace

bool LoadVarianceCovarianceMatrix(bmTextMatrix& matrix, BmString& sMessage, BmString sPath, char cDelimiter,
                                  int iNumObservations, bool bHasHeaderRow, bool bHasHeaderColumn, char cThousands,
                                  char cDecimal)
try {
    if (!ReadVarianceCovarianceMatrix(sPath, cDelimiter, matrix, sMessage, bHasHeaderRow, bHasHeaderColumn,
                                      BmVector<BmString>()))
        return false;
    const int n = iNumObservations;

    bool bColumnsFailed = false;
    for (uint32_t r = 0; r < matrix.GetNumElements(); ++r) {
        int iCells = static_cast<int>(matrix.GetElement(r).GetNumElements());
        if (bHasHeaderColumn) --iCells;
        if (iCells != n) bColumnsFailed = true;
    }
    if (bColumnsFailed) AppendCountMessage(sMessage, n, "columns");

    int iRows = static_cast<int>(matrix.GetNumElements());
    if (bHasHeaderRow) --iRows;
    if (iRows != n) {
        AppendCountMessage(sMessage, n, "rows");
        return false;
    }
    if (bColumnsFailed) return false;

    const bmTextMatrix cells = RemoveMatrixHeaders(matrix, bHasHeaderColumn, bHasHeaderRow);
    for (int i = 1; i <= n; ++i) {
        const BmVector<BmString>& vRow = cells.GetElement(static_cast<uint32_t>(i - 1));
        for (int j = 1; j <= n; ++j) {
            const BmString& sCell = vRow.GetElement(static_cast<uint32_t>(j - 1));
            const BmString& sMirror = cells.GetElement(static_cast<uint32_t>(j - 1)).GetElement(static_cast<uint32_t>(i - 1));
            if (sCell != sMirror) {
                sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " is not symmetrical.\nCell (" << i << ", " << j
                         << ") does not equal cell (" << j << ", " << i << ")\n";
                return false;
            }
            double dValue = 0.0;
            if (!IsANumber(dValue, sCell.GetCString(), cThousands, cDecimal, true)) {
                sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file contains a value in cell (" << i << ", "
                         << j << ") that is not a number.  Value: " << sCell << "\n";
                return false;
            }
            if (i == j && !(dValue > 0.0)) {
                sMessage << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file conatins a value in cell (" << i << ", "
                         << j << ") that is not positive.  All values along the diagonal must be positive numbers. Value: "
                         << dValue << "\n";
                return false;
            }
        }
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("LoadVarianceCovarianceMatrix()", "bmTools");
    throw;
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
