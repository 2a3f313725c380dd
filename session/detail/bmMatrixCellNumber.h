// The number of a variance-covariance matrix cell, read as IsANumber reads it, with a quick way for plain decimals.
#pragma once

namespace bmSessionDetail {

// Exactly IsANumber(dValue, sCell, cThousands, cDecimal, true): the same verdict and, when
// it is a number, the same value to the last bit. Under the separators a session holds
// (',' for thousands and '.' for decimals, or the reverse), a cell of digits with at most
// one decimal separator (and a sign) is converted directly, the separator read as '.':
// for such a text IsANumber's standardising changes nothing else but a separator with no
// digits after it, which the conversion reads the same, and only an overflow to infinity
// makes it no number.
bool ReadMatrixCellNumber(double& dValue, const char* sCell, char cThousands, char cDecimal);

} // namespace bmSessionDetail
