// BendMkActionData: the observations of one segmented-regression fit, per group, with their variance matrix.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"

// One series per group: identifier, X and Y (logarithms for a log-linear
// model); mV holds the variances of all responses stacked group after group.
// The group count of the dumps is the number of identifiers, so data whose
// identifiers were left empty (the jump-model search does that) dump as none.
class BendMkActionData {
public:
    BendMkActionData();
    BendMkActionData(const BendMkActionData& other);
    ~BendMkActionData();

    BendMkActionData& operator=(const BendMkActionData& other);
    // Any int resets the record (the array templates build elements that way).
    BendMkActionData& operator=(int);

    // The identifiers and series of other; mV is left as it is (a fit that
    // reads only the series need not copy the variances of every pair).
    void assignSeries(const BendMkActionData& other);

    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage();

    // Writes "Group ID, X, Y, SE" and one line per observation; numbers with
    // six significant digits. The old file survives a failed write. An
    // identifier holding a comma or a line break is refused: the file has no
    // quoting and could not be read back.
    void WriteDataToCSV(BmString fileName) const;
    // Describes the data; with lLogModel 1 the responses are shown as exp(Y).
    BmString PrintDataInformation(int32_t lLogModel) const;

    // Total number of observations over all groups of capcvX.
    int32_t GetNumObservations() const;

    OneDimensionArray<BmString> capstrGroupIDs;
    OneDimensionArray<ColumnVector> capcvX;
    OneDimensionArray<ColumnVector> capcvY;
    SymmetricMatrix mV;
};
