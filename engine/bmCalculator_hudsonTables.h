// Tables of Hudson's method: the straight-line fit of every run of observations and the continuity constraints of every placement.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmVector.h"

// The weighted straight-line fit of observations i..j.
struct bmPartition {
    Matrix mPartSSE;          // 1 x 1
    Matrix mPartBeta;         // 2 x 1: intercept, slope
    Matrix mPartXWXInverse;   // 2 x 2
};

// One placement of k bendmarks with its continuity constraints.
struct bmQ {
    ColumnVector cvQTau;      // k observation indices
    Matrix mQConstraints;     // k x (2k+2)
    Matrix mQCMCt;            // k x k: C M C'
};

// Record (i, j), 1 <= i < j, is entry j - i of row i.
class bmUpperTriangularMatrix {
public:
    bmUpperTriangularMatrix(int32_t n, int32_t m);
    bmUpperTriangularMatrix(const bmUpperTriangularMatrix&) = delete;
    bmUpperTriangularMatrix& operator=(const bmUpperTriangularMatrix&) = delete;

    bmPartition& GetPartition(int32_t i, int32_t j);
    int32_t GetNumRows() const { return static_cast<int32_t>(m_rows.GetNumElements()); }

private:
    BmVector<BmVector<bmPartition>> m_rows;
};

// Record (k, p) is entry p of row k. Every row is sized to the exact number of
// admissible placements of k bendmarks (CountPlacements), so long series never
// overflow a 32-bit binomial and nothing beyond the placements is allocated.
class bmQMatrix {
public:
    // K rows (plus the unused row K + 1 kept for the stored layout), each sized
    // to the placements of its k on n observations with the spacing rules.
    bmQMatrix(int16_t K, int32_t n, int32_t nEnd, int32_t nBetween);
    bmQMatrix(const bmQMatrix&) = delete;
    bmQMatrix& operator=(const bmQMatrix&) = delete;

    bmQ& GetQ(int16_t k, int32_t p);
    int32_t GetRowLength(int16_t k);

    // C(n - 2e - 1 - (k-1)(b+1), k) in 64 bits (0 when no placement exists),
    // e and b being the minimum numbers of observations from an end and between
    // bendmarks; k = 0 counts the single segment as 1.
    static int64_t CountPlacements(int32_t n, int32_t nEnd, int32_t nBetween, int32_t k);
    // The largest placement count a row may have before the table refuses it.
    static constexpr int64_t kMaxRowLength = 5000000;

private:
    BmVector<BmVector<bmQ>> m_rows;
};
