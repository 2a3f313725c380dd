// Shared builders of the clustering tests: group data, fit settings, weights, generator states.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "models/BestBMRegModel_ModelInfo.h"
#include "stats/RandomZeroToOne.h"
#include "stats/WeightMatrices.h"

namespace cluster_test {

struct Line {
    double intercept;
    double slope;
    double noise;  // amplitude of a fixed wiggle
};

// Groups of n points at x = 1..n; y = a + b x + noise * sin(1.7 t + 0.9 g + 0.4), a fixed
// wiggle that no straight line follows; unit variances.
inline BendMkActionData makeGroups(const std::vector<Line>& lines, int32_t n)
{
    BendMkActionData d;
    const int32_t G = static_cast<int32_t>(lines.size());
    d.capstrGroupIDs.initialize(G);
    d.capcvX.initialize(G);
    d.capcvY.initialize(G);
    for (int32_t g = 0; g < G; ++g) {
        d.capstrGroupIDs[g] = BmString(("G" + std::to_string(g + 1)).c_str());
        ColumnVector x(n);
        ColumnVector y(n);
        for (int32_t t = 1; t <= n; ++t) {
            x(t) = t;
            const Line& l = lines[static_cast<size_t>(g)];
            y(t) = l.intercept + l.slope * t + l.noise * std::sin(1.7 * t + 0.9 * g + 0.4) +
                   0.5 * l.noise * std::cos(2.9 * t * (g + 1));
        }
        d.capcvX[g] = x;
        d.capcvY[g] = y;
    }
    d.mV.ReSize(G * n);
    for (int32_t i = 1; i <= G * n; ++i) d.mV(i, i) = 1.0;
    return d;
}

inline BestBMRegModel_ModelInfo makeSettings(int32_t kMax, int32_t code, int32_t P, int32_t modelType)
{
    BestBMRegModel_ModelInfo s;
    s.lMinBMNum = 0;
    s.lMaxBMNum = kMax;
    s.lBMBICMethod = code;
    s.lNumPerm = P;
    s.strSpecialCalc = "NotkDeltaStar";
    s.cRandomZeroToOne.SetSeed(123u);
    s.cBaseBMRegModel_ModelInfo.lIndicatorModelType = modelType;
    s.cBaseBMRegModel_ModelInfo.lNEnd = 2;
    s.cBaseBMRegModel_ModelInfo.lNBetwn = 2;
    s.cBaseBMRegModel_ModelInfo.lNMidpt = 0;
    s.cBaseBMRegModel_ModelInfo.lIndicatorLogModel = 0;
    return s;
}

// Unit-variance independent weights for fit 0 (all groups) and fits 1..G.
inline void unitWeights(OneDimensionArray<Matrix>& W, OneDimensionArray<Matrix>& V, OneDimensionArray<Matrix>& SW,
                        OneDimensionArray<Matrix>& SV, const BendMkActionData& d)
{
    const int32_t G = d.capcvX.GetSize();
    W.initialize(G + 1);
    V.initialize(G + 1);
    SW.initialize(G + 1);
    SV.initialize(G + 1);
    for (int32_t i = 0; i <= G; ++i) {
        int32_t n = 0;
        if (i == 0)
            for (int32_t g = 0; g < G; ++g) n += d.capcvX[g].Nrows();
        else
            n = d.capcvX[i - 1].Nrows();
        ColumnVector v(n);
        v = 1.0;
        WeightMatrices::build(SW[i], SV[i], W[i], V[i], v, 0.0, 0);
    }
}

inline std::vector<uint32_t> stateOf(const ClassesRandomFuns::RandomZeroToOne& g, int32_t& index)
{
    std::vector<uint32_t> words(ClassesRandomFuns::RandomZeroToOne::kStateWords);
    g.GetState(words.data(), index);
    return words;
}

// A tracker that records what it is told and reports the cancel flag it is given.
class RecordingTracker : public BmNullProgress {
public:
    explicit RecordingTracker(bool cancelled) : m_cancelled(cancelled) {}
    bool GetIsCancelled() const override { return m_cancelled; }
    void SetPosition(int32_t p) override { position = p; }
    void SetProcessText(const char* t) override { text = t != nullptr ? t : ""; }
    int32_t position = -1;
    std::string text;

private:
    bool m_cancelled;
};

}  // namespace cluster_test
