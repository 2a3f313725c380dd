// Speed of building the comparison lists of a pairwise run: 400 categories of the last by-variable, 1,200 by-groups.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"

namespace {

// With 1,200 groups these make three full blocks of 400, each with 400 * 399 / 2 = 79,800 pairs,
// so 239,400 comparisons in all.
constexpr int kCategories = 400;
constexpr int kByGroups = 1200;

bmSession PairwiseSession()
{
    bmSession s;
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
    return s;
}

// The lists as first built: the group's pair table searched for every partner (the
// form replaced by the computed pair index), with the same containers.
void SearchedPairLists(int k, int n, bmCombos* pCombos, BmVector<BmVector<BmVector<int>>>* pLists)
{
    pCombos->ResetComparisons();
    pCombos->ResetCohortIndices();
    // The one-element index lists go in before any pair, so list i belongs to group i.
    for (int i = 0; i < n; ++i) {
        BmVector<int> v;
        v.AddElement(i);
        pCombos->AddCohortIndices(v);
    }
    BmVector<BmVector<int>> vPairs;
    // Pairs run in ascending order with the smaller member first; for k = 4: (0,1), (0,2), (0,3),
    // (1,2), (1,3), (2,3). The search further down relies on that member order.
    for (int a = 0; a + 1 < k; ++a)
        for (int b = a + 1; b < k; ++b) {
            BmVector<int> p;
            p.AddElement(a);
            p.AddElement(b);
            vPairs.AddElement(p);
        }
    // Only full blocks of k get pairs: with k = 4 and n = 10, groups 8 and 9 have none.
    for (int g = 0; g + k <= n; g += k)
        for (const BmVector<int>& p : vPairs) {
            BmVector<int> c;
            c.AddElement(g + p.GetElement(0));
            c.AddElement(g + p.GetElement(1));
            pCombos->AddComparison(c);
            pCombos->AddCohortIndices(c);
        }
    const int nPairs = static_cast<int>(vPairs.GetNumElements());
    for (int i = 0; i < n; ++i) {
        BmVector<BmVector<int>> vLists;
        BmVector<int> vSelf;
        vSelf.AddElement(i);
        vLists.AddElement(vSelf);
        // A group in an incomplete last block keeps just its own one-element list, matching the
        // loop that adds the pairs.
        if ((i / k + 1) * k <= n) {
            const int r = i % k;
            for (int c = 0; c < k; ++c) {
                if (c == r) continue;
                const int a = std::min(r, c);
                const int b = std::max(r, c);
                int p = 0;
                // The scan finds a match before nPairs, since a < b < k holds for each partner.
                while (p < nPairs && !(vPairs.GetElement(p).GetElement(0) == a && vPairs.GetElement(p).GetElement(1) == b))
                    ++p;
                BmVector<int> v;
                v.AddElement(i);
                v.AddElement(i - r + c);
                // Number of the comparison in the order added above. For k = 4, i = 6, c = 1: r =
                // 2, the partner is group 5, pair (1,2) has p = 3, and the number is 1 * 6 + 3 =
                // 9.
                v.AddElement((i / k) * nPairs + p);
                vLists.AddElement(v);
            }
        }
        pLists->AddElement(vLists);
    }
}

void BM_SetupComparisonVector(benchmark::State& state)
{
    const bmSession s = PairwiseSession();
    BmVector<bool> flags;
    BmVector<BmString> labels;
    for (int i = 0; i < kByGroups; ++i) {
        flags.AddElement(true);
        labels.AddElement(BmString());
    }
    for (auto _ : state) {
        // The handler and combos are new in each iteration, so their construction and destruction
        // count in the measured time.
        bmCalcHandler h(&s);
        bmCombos combos(1);
        h.SetValidCohorts(flags, labels);
        h.SetupComparisonVector(kCategories, &combos, false);
        benchmark::DoNotOptimize(combos.GetNumComparisons());
    }
}
BENCHMARK(BM_SetupComparisonVector)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_SearchedPairLists(benchmark::State& state)
{
    for (auto _ : state) {
        bmCombos combos(1);
        BmVector<BmVector<BmVector<int>>> lists;
        SearchedPairLists(kCategories, kByGroups, &combos, &lists);
        benchmark::DoNotOptimize(lists.GetNumElements());
    }
}
BENCHMARK(BM_SearchedPairLists)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
