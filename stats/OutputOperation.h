// OutputOperation: diagnostic text files of the fitting and clustering printouts.
#pragma once

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/TwoDimensionArray.h"

// Debugging aids: a file that cannot be opened is skipped without a word, as a printout must
// never stop a computation.
class OutputOperation {
public:
    // Creates the file or empties it.
    static void clearFile(const BmString& fileName);
    // Appends a line end, the title, "Dinmenstions:(rows,cols)" and one line per row, each
    // value written with valueFormat (a printf format of one double) and followed by ",".
    static void appendMatrix(const BmString& fileName, const BmString& title, const Matrix& M,
                             const char* valueFormat);
    // Appends the dimension line and the rows of A, without title.
    static void appendArray(const BmString& fileName, const TwoDimensionArray<double>& A, const char* valueFormat);
};
