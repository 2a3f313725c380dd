// bmSegmentWalk: the walk along the segments of a fitted line shared by the residual and graph members.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/BmMatrix.h"

namespace bm_engine_detail {

// The segments of a k-bendmark line in the calculator's layout: intercepts at
// 1..k+1, slopes at k+2..2k+2 of param; bendmarks bms(1..k).
struct SegmentWalk {
    const ColumnVector& param;
    const ColumnVector& bms;
    int32_t k;
    int32_t s = 0;          // current segment, 0 before the first observation
    double threshold;       // next boundary
    double a = 0.0, b = 0.0;

    SegmentWalk(const ColumnVector& p, const ColumnVector& t, int32_t kk, double firstX)
        : param(p), bms(t), k(kk), threshold(firstX)
    {
    }

    // Moves to the segment of x. Every bendmark at or before x is passed, so
    // two bendmarks in one data interval are both passed; each passed bendmark
    // (not the start at the first observation) is reported to onPass with its
    // location and the number of the segment that starts there.
    template <class F>
    void Advance(double x, F&& onPass)
    {
        while (s <= k && x >= threshold) {
            if (s >= 1) onPass(bms(s), s + 1);
            a = param(s + 1);
            b = param(k + 2 + s);
            ++s;
            threshold = s <= k ? bms(s) : 99999999.0;
        }
    }
    void Advance(double x)
    {
        Advance(x, [](double, int32_t) {});
    }
    double Line(double x) const { return a + b * x; }
    double LineOf(int32_t segment, double x) const { return param(segment) + param(k + 1 + segment) * x; }
    // The segment that holds location t, a location on a bendmark taken with
    // the segment before it (both lines meet there).
    int32_t SegmentAt(double t) const
    {
        int32_t seg = 1;
        for (int32_t j = 1; j <= k; ++j)
            if (bms(j) < t) seg = j + 1;
        return seg;
    }
};

}  // namespace bm_engine_detail
