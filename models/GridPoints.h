// GridPoints: the candidate bendmark locations of a grid search and the next-allowed table.
#pragma once

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionOptions.h"

// Fill capcvX and the options (lNEnd, lNBetwn, lNMidpt, cvTauPredefined,
// bUseTauPredefined), call buildGrid, then read the three vectors. Entry g of
// cvGridIndex is the smallest grid number at which the next bendmark may lie
// when one lies at candidate g; numbers above the grid size mean none fits.
class GridPoints {
public:
    GridPoints();
    GridPoints(const GridPoints& other);
    ~GridPoints();

    GridPoints& operator=(const GridPoints& other);
    GridPoints& operator=(int);

    void _initToDefault() {}
    void _delete_Pointer();
    void _release_AllocatedStorage();

    // Rebuilds cvDistinctX, cvGrid and cvGridIndex from scratch.
    void buildGrid();
    // The grid as the debug log shows it.
    BmString GetGridLogText() const;
    // Appends GetGridLogText() to the debug log named by the options' strLogFile.
    void WriteGridToLog() const;

    OneDimensionArray<ColumnVector> capcvX;
    BendMkActionOptions cBendMkActionOptions;
    ColumnVector cvGrid;
    ColumnVector cvGridIndex;
    ColumnVector cvDistinctX;
};
