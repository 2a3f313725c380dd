// The working state of one pairwise comparison, shared by the comparison model and its early-stopping variant.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"

struct bmCalculator::ComparisonPair {
    // Options of the session.
    int32_t kmin = 0, kmax = 0, nEnd = 0, nBetween = 0, nMid = 0, code = 0;
    double alpha = 0.0;
    int32_t N = 1;  // data sets of a selection test (1 after a perfect fit)
    // The restricted model: kind 1 coincident (2 leading columns), 2 parallel (3).
    int32_t kind = 2, c = 3;
    int32_t m = 0, n2 = 0;  // observations of one group and of the stack
    int32_t shift = 0;      // whole part of the smallest x
    int32_t G = 0;          // candidate locations of the stacked fits
    Matrix B;               // shifted base design (ones, x) of one group
    Matrix Y1, Y2;
    ColumnVector w1, w2;
    Matrix A1, B1, A2, B2;  // weight factors of each group alone
    Matrix Ablk, Bblk;      // their block-diagonal forms over the stack
    // Fitted values and residuals of the stacked restricted fits, row k + 1.
    int32_t kTop = 0;
    Matrix fitted, resid;
    std::vector<bool> haveRow;
    int32_t perfectK = -1;
    ColumnVector taus, summary, sseR;
    Matrix mSSE;
};

namespace bm_engine_detail {

// Progress of a comparison: every fitting step advances a share of 0..100.
struct CompProgress {
    BmProgressInterface* p;
    int32_t steps;
    int32_t done = 0;
    void Step()
    {
        ++done;
        if (p != nullptr) p->SetPosition(std::min<int32_t>(100, static_cast<int32_t>(done * 100.0 / steps)));
    }
    bool Cancelled() const { return p != nullptr && p->GetIsCancelled(); }
};

}  // namespace bm_engine_detail
