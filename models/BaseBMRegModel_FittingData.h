// BaseBMRegModel_FittingData: what one fit derives from the data, the weights and the grid alone.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"

// Prepared once and handed to the fits of several numbers of bendmarks; the
// record counts as prepared exactly when mX0 has a row.
class BaseBMRegModel_FittingData {
public:
    BaseBMRegModel_FittingData();
    BaseBMRegModel_FittingData(const BaseBMRegModel_FittingData& other);
    ~BaseBMRegModel_FittingData();

    BaseBMRegModel_FittingData& operator=(const BaseBMRegModel_FittingData& other);
    BaseBMRegModel_FittingData& operator=(int);

    void _initToDefault();
    // Empties every vector, matrix and array; lMBETA stays.
    void _delete_Pointer();
    void _release_AllocatedStorage();

    bool isPrepared() const { return mX0.Nrows() > 0; }

    ColumnVector cvGrid;
    ColumnVector cvGridIndex;
    ColumnVector cvDistinctX;
    Matrix mW;
    Matrix mV;
    Matrix mSqrtW;
    Matrix mSqrtV;
    int32_t lMBETA = 0;
    ColumnVector cvAllX;
    ColumnVector cvAllY;
    // The full candidate design as the bendmark search uses it: the intercept
    // column(s), X, then the hinge and jump columns of the search.
    Matrix mX0;
    Matrix mX0W;
    Matrix mX0WX0;
    OneDimensionArray<ColumnVector> capcvY;
    OneDimensionArray<double> capdYWY;
    Matrix mX0WY;
};
