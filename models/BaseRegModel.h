// BaseRegModel: the plain (not segmented) regression model and its input and result records.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"

// Declared with value semantics only: no operation of the system creates,
// fills or reads these records.
class BaseRegModel {
public:
    BaseRegModel() { _initToDefault(); }
    BaseRegModel(const BaseRegModel& other) { *this = other; }
    ~BaseRegModel() { _delete_Pointer(); }

    BaseRegModel& operator=(const BaseRegModel&) { return *this; }

    void _initToDefault() {}
    void _delete_Pointer() {}
};

class BaseRegModel_ModelInfo {
public:
    BaseRegModel_ModelInfo();
    BaseRegModel_ModelInfo(const BaseRegModel_ModelInfo& other);
    ~BaseRegModel_ModelInfo();

    BaseRegModel_ModelInfo& operator=(const BaseRegModel_ModelInfo& other);

    void _initToDefault();
    // Empties every vector and matrix and releases the array; the counter stays.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    ColumnVector cvY;
    Matrix mX;
    Matrix mW;
    Matrix mV;
    OneDimensionArray<ColumnVector> capcvY;
    Matrix mSqrtW;
    Matrix mSqrtV;
    int32_t lNumObs = 0;
};

class BaseRegModel_ModelOutput {
public:
    BaseRegModel_ModelOutput();
    BaseRegModel_ModelOutput(const BaseRegModel_ModelOutput& other);
    ~BaseRegModel_ModelOutput();

    BaseRegModel_ModelOutput& operator=(const BaseRegModel_ModelOutput& other);

    // Every counter 0, dSSE 0, dBIC +infinity, dBICWeight -1 (not set).
    void _initToDefault();
    // Empties the vectors and matrices; the scalars stay.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    int32_t lNumObs = 0;
    int32_t lNumParam = 0;
    int32_t lRank = 0;
    double dSSE = 0.0;
    ColumnVector cvBeta;
    Matrix mCovBeta;
    ColumnVector cvPredY;
    ColumnVector cvErrors;
    double dBIC = std::numeric_limits<double>::infinity();
    double dBICWeight = -1.0;
    Matrix mXWX;
};
