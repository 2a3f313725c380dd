// WeightMatrices: the worked AR(1) and independent examples, factor identities and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/WeightMatrices.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// The bound 1e-14 * (1 + |e|) acts as an absolute one near zero and as a relative one for large
// entries: 1e-14 for e = 0, about 1.08e-12 for e = 107. A failing ASSERT in here returns from this
// helper alone, so the calling test goes on with its next check.
void expectMatrix(const Matrix& computed, const Rows& expected, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(computed.Nrows(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 1; i <= computed.Nrows(); ++i) {
        // The width is compared inside the row loop, since the expected rows are separate vectors.
        // It also keeps the index j - 1 within the expected row. For an expectation without rows
        // the column count stays unchecked.
        ASSERT_EQ(computed.Ncols(), static_cast<int32_t>(expected[static_cast<size_t>(i - 1)].size()));
        for (int32_t j = 1; j <= computed.Ncols(); ++j) {
            const double e = expected[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
            EXPECT_NEAR(computed(i, j), e, 1e-14 * (1.0 + std::fabs(e)))
                << std::setprecision(17) << "at (" << i << "," << j << ")";
        }
    }
}

// Elements of a ColumnVector count from 1 and those of a std::vector from 0, hence the shift by
// one. Observation numbers in the error messages below follow the count from 1.
ColumnVector vectorOf(const std::vector<double>& v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
    return c;
}

}  // namespace

TEST(WeightMatrices, WorkedExamples)
{
    // This is sqrt(1 - phi^2) for phi = 0.5. With v = (1, 4) the standard deviations are 1 and 2,
    // so V(1, 2) = 0.5 * 1 * 2 = 1, the determinant of V is 4 - 1 = 3, and its inverse W is {4/3,
    // -1/3; -1/3, 1/3}.
    const double s = std::sqrt(0.75);
    struct Case {
        const char* name;
        std::vector<double> v;
        double phi;
        int32_t type;
        // Both factors are upper triangular, but they multiply in opposite orders: W = sqrtW'
        // sqrtW and V = sqrtV sqrtV'. In the first case V(1, 1) = s * s + 0.5 * 0.5 = 0.75 + 0.25
        // = 1, and V(1, 2) = 0.5 * 2 = 1.
        Rows W, V, sqrtW, sqrtV;
    } cases[] = {
        {"AR(1) v = (1, 4), phi = 0.5", {1.0, 4.0}, 0.5, 1,
         {{4.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 1.0 / 3.0}},
         {{1.0, 1.0}, {1.0, 4.0}},
         {{1.0 / s, -0.25 / s}, {0.0, 0.5}},
         {{s, 0.5}, {0.0, 2.0}}},
        {"type 2 builds the same", {1.0, 4.0}, 0.5, 2,
         {{4.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 1.0 / 3.0}},
         {{1.0, 1.0}, {1.0, 4.0}},
         {{1.0 / s, -0.25 / s}, {0.0, 0.5}},
         {{s, 0.5}, {0.0, 2.0}}},
        {"independent v = (4)", {4.0}, 0.0, 0, {{0.25}}, {{4.0}}, {{0.5}}, {{2.0}}},
        {"independent v = (1, 4)", {1.0, 4.0}, 0.7, 0,
         {{1.0, 0.0}, {0.0, 0.25}}, {{1.0, 0.0}, {0.0, 4.0}}, {{1.0, 0.0}, {0.0, 0.5}}, {{1.0, 0.0}, {0.0, 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One output starts as 3 x 3 while the cases have one or two observations, so the size
        // checks below fail unless build gives an already sized matrix its new dimensions. The
        // other three start empty.
        Matrix sqrtW(3, 3), sqrtV, W, V;
        WeightMatrices::build(sqrtW, sqrtV, W, V, vectorOf(c.v), c.phi, c.type);
        expectMatrix(W, c.W, "W");
        expectMatrix(V, c.V, "V");
        expectMatrix(sqrtW, c.sqrtW, "mSqrtW");
        expectMatrix(sqrtV, c.sqrtV, "mSqrtV");
        const int32_t n = static_cast<int32_t>(c.v.size());
        Rows identity(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
        for (int32_t i = 0; i < n; ++i) identity[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1.0;
        // The two factors must be inverses of one another, not merely roots of W and V. In the
        // first case entry (1, 2) is (1/s) * 0.5 - (0.25/s) * 2 = 0.
        expectMatrix(sqrtW * sqrtV, identity, "mSqrtW mSqrtV");
    }
}

TEST(WeightMatrices, FactorIdentitiesOfALongerChain)
{
    // Five observations give the chain interior rows, which the two-point examples lack, and the
    // negative coefficient makes the covariances alternate in sign with the distance.
    const ColumnVector v = vectorOf({1.0, 2.5, 0.5, 4.0, 1.5});
    Matrix sqrtW, sqrtV, W, V;
    WeightMatrices::build(sqrtW, sqrtV, W, V, v, -0.35, 1);
    const Matrix RtR = sqrtW.t() * sqrtW;
    const Matrix SSt = sqrtV * sqrtV.t();
    const Matrix WV = W * V;
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j) {
            EXPECT_NEAR(RtR(i, j), W(i, j), 1e-13) << i << "," << j;
            EXPECT_NEAR(SSt(i, j), V(i, j), 1e-13) << i << "," << j;
            EXPECT_NEAR(WV(i, j), i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
            // The inverse of an AR(1) covariance has nonzero entries just on the diagonal and next
            // to it. The zeros further out are compared exactly, so computing W by a general
            // numerical inversion, which may leave rounding residue there, could fail here.
            if (std::abs(i - j) > 1) {
                EXPECT_EQ(W(i, j), 0.0);
            }
        }
}

TEST(WeightMatrices, RefusedInputs)
{
    struct Case {
        const char* name;
        std::vector<double> v;
        double phi;
        int32_t type;
        // The full text is compared, including the offending value and the permitted range. The
        // round brackets in (-1, 1) exclude the limits, so phi = 1 itself is refused, and the zero
        // in second place is reported as observation 2.
        const char* message;
    } cases[] = {
        {"unknown type", {1.0, 1.0}, 0.0, 3, "Autocorrelation type (value=3) is out of range, [0, 2]."},
        {"AR(1) of one observation", {1.0}, 0.5, 1, "Autocorrelated errors need at least 2 observations (value=1)."},
        {"phi of 1", {1.0, 1.0}, 1.0, 1, "Autocorrelation (value=1) is out of range, (-1, 1)."},
        {"zero variance", {1.0, 0.0}, 0.0, 0,
         "Variance (value=0) of observation 2 is out of range, it must be positive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a, b, d, e;
        try {
            WeightMatrices::build(a, b, d, e, vectorOf(c.v), c.phi, c.type);
            // FAIL returns from the whole test body, so the cases after one that raises nothing do
            // not run. A mismatched message is an EXPECT and lets the loop go on.
            FAIL() << "no exception";
        } catch (const BmException& ex) {
            EXPECT_STREQ(ex.GetErrorMessage(), c.message);
        }
    }
}

TEST(WeightMatrices, ProductReadsOnlyTheDiagonalForIndependentErrors)
{
    Matrix A(2, 3);
    // The values fill the matrix row by row, so A is {1, 2, 3; 4, 5, 6}.
    A << 1.0 << 2.0 << 3.0 << 4.0 << 5.0 << 6.0;
    Matrix B(3, 3);
    // The nines off the diagonal are there to be noticed: a product that read them for independent
    // errors would give 47 instead of 2 in the first entry.
    B << 2.0 << 9.0 << 9.0 << 9.0 << 3.0 << 9.0 << 9.0 << 9.0 << 4.0;
    // Type 0 scales column j of A by B(j, j): the first row is 1 * 2, 2 * 3, 3 * 4 = 2, 6, 12.
    expectMatrix(WeightMatrices::multiplyByWeight(A, B, 0), {{2.0, 6.0, 12.0}, {8.0, 15.0, 24.0}}, "diagonal");
    // Type 1 takes the complete matrix product: the first entry is 1 * 2 + 2 * 9 + 3 * 9 = 47.
    expectMatrix(WeightMatrices::multiplyByWeight(A, B, 1), {{47.0, 42.0, 39.0}, {107.0, 105.0, 105.0}}, "full");
}

namespace {

using RowLists = std::vector<std::vector<int32_t>>;

// Builds the nested array from plain lists. The row numbers inside are copied unchanged and count
// from 1, while the arrays are indexed from 0. Nothing is checked here, so the refusal tests can
// pass rows such as 0 or -1 through it.
OneDimensionArray<OneDimensionArray<int32_t>> clustersOf(const RowLists& lists)
{
    OneDimensionArray<OneDimensionArray<int32_t>> c(static_cast<int32_t>(lists.size()));
    for (size_t k = 0; k < lists.size(); ++k) {
        // Every inner array needs its own size before its elements are written; an empty list
        // gives it size 0.
        c[static_cast<int32_t>(k)].initialize(static_cast<int32_t>(lists[k].size()));
        for (size_t i = 0; i < lists[k].size(); ++i) c[static_cast<int32_t>(k)][static_cast<int32_t>(i)] = lists[k][i];
    }
    return c;
}

// An empty list gives no rows, which is what expectMatrix needs to match the matrix of an empty
// cluster.
Rows diagonalOf(const std::vector<double>& d)
{
    Rows m(d.size(), std::vector<double>(d.size(), 0.0));
    for (size_t i = 0; i < d.size(); ++i) m[i][i] = d[i];
    return m;
}

// The four arrays run in parallel: index s means the same slot in each. Their order matches the
// output arguments of buildClusterWeightMatrices.
struct ClusterMatrices {
    OneDimensionArray<Matrix> W, Sigma, Whalf, Sigmahalf;
};

}  // namespace

// Slot 0 pools the clusters in order, each in its own list order; slot s is
// cluster s alone. Independent errors: every slot is diagonal in its rows' variances.
TEST(ClusterWeightMatrices, SlotsTakeTheRowsOfTheirClusters)
{
    // The variances differ, so rows taken in the wrong order show up, and they are perfect
    // squares, so the expected standard deviations are exact.
    const ColumnVector v = vectorOf({4.0, 1.0, 16.0});
    struct Case {
        const char* name;
        RowLists clusters;
        // The first entry belongs to the pooled slot, so there is one more entry than clusters.
        // Even without a cluster one slot is expected, with no rows.
        std::vector<std::vector<double>> slotVariances;
    } cases[] = {
        {"{1, 2} and {3}", {{1, 2}, {3}}, {{4.0, 1.0, 16.0}, {4.0, 1.0}, {16.0}}},
        {"{3, 1} and {2}: list order", {{3, 1}, {2}}, {{16.0, 4.0, 1.0}, {16.0, 4.0}, {1.0}}},
        {"one cluster of all", {{1, 2, 3}}, {{4.0, 1.0, 16.0}, {4.0, 1.0, 16.0}}},
        {"an empty cluster", {{2}, {}}, {{1.0}, {1.0}, {}}},
        {"no cluster", {}, {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is one coefficient per slot, the pooled one included, hence the size of clusters +
        // 1.
        ColumnVector phis(static_cast<int32_t>(c.clusters.size()) + 1);
        phis = 0.9;  // not read by independent errors
        ClusterMatrices m;
        buildClusterWeightMatrices(m.W, m.Sigma, m.Whalf, m.Sigmahalf, clustersOf(c.clusters), v, phis, 0);
        // These size checks stop the test on a mismatch, because the loop below indexes all four
        // arrays and the expected slots by the same s.
        ASSERT_EQ(static_cast<int32_t>(c.slotVariances.size()), m.W.GetSize());
        ASSERT_EQ(m.W.GetSize(), m.Sigma.GetSize());
        ASSERT_EQ(m.W.GetSize(), m.Whalf.GetSize());
        ASSERT_EQ(m.W.GetSize(), m.Sigmahalf.GetSize());
        for (int32_t s = 0; s < m.W.GetSize(); ++s) {
            SCOPED_TRACE(::testing::Message() << "slot " << s);
            const std::vector<double>& var = c.slotVariances[static_cast<size_t>(s)];
            std::vector<double> w, sd, ws;
            // The four expected diagonals follow from the variance x alone: x = 16 gives W 0.0625,
            // Sigma 16, Whalf 0.25 and Sigmahalf 4.
            for (double x : var) {
                w.push_back(1.0 / x);
                sd.push_back(std::sqrt(x));
                ws.push_back(1.0 / std::sqrt(x));
            }
            expectMatrix(m.W[s], diagonalOf(w), "W");
            expectMatrix(m.Sigma[s], diagonalOf(var), "Sigma");
            expectMatrix(m.Whalf[s], diagonalOf(ws), "Whalf");
            expectMatrix(m.Sigmahalf[s], diagonalOf(sd), "Sigmahalf");
        }
    }
}

// AR(1) errors, clusters {1, 2} and {3, 4, 5}: slot 1 is the worked two-point
// example (v = (1, 1), phi = 0.5, a = 0.75), each slot with its own coefficient;
// the larger slots satisfy the factor identities.
TEST(ClusterWeightMatrices, AutocorrelatedSlotsUseTheirOwnCoefficient)
{
    const ColumnVector v = vectorOf({1.0, 1.0, 2.0, 0.5, 3.0});
    const double r = std::sqrt(0.75);
    // The coefficient of slot s is phis(s + 1). The three values differ, so a slot that used its
    // neighbour's would fail.
    ColumnVector phis(3);
    phis(1) = -0.2;
    phis(2) = 0.5;
    phis(3) = 0.3;
    // Modes 1 and 2 are held to the same expected matrices.
    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        ClusterMatrices m;
        buildClusterWeightMatrices(m.W, m.Sigma, m.Whalf, m.Sigmahalf, clustersOf({{1, 2}, {3, 4, 5}}), v, phis,
                                   mode);
        ASSERT_EQ(3, m.W.GetSize());
        expectMatrix(m.W[1], {{1.0 / 0.75, -0.5 / 0.75}, {-0.5 / 0.75, 1.0 / 0.75}}, "W");
        expectMatrix(m.Sigma[1], {{1.0, 0.5}, {0.5, 1.0}}, "Sigma");
        expectMatrix(m.Whalf[1], {{1.0 / r, -0.5 / r}, {0.0, 1.0}}, "Whalf");
        expectMatrix(m.Sigmahalf[1], {{r, 0.5}, {0.0, 1.0}}, "Sigmahalf");
        // Slot 2: Sigma(i, j) = sd_i sd_j 0.3^|i-j| over v = (2, 0.5, 3).
        const double s3 = std::sqrt(2.0), s4 = std::sqrt(0.5), s5 = std::sqrt(3.0);
        // Distance counts places within the cluster's list. Entry (1, 3) lies two apart, so its
        // factor is 0.3^2 = 0.09, and entry (1, 2) is 0.3 * sqrt(2) * sqrt(0.5) = 0.3.
        expectMatrix(m.Sigma[2],
                     {{2.0, 0.3 * s3 * s4, 0.09 * s3 * s5}, {0.3 * s3 * s4, 0.5, 0.3 * s4 * s5},
                      {0.09 * s3 * s5, 0.3 * s4 * s5, 3.0}},
                     "Sigma of slot 2");
        for (int32_t s : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << "slot " << s);
            const int32_t n = m.W[s].Nrows();
            ASSERT_EQ(s == 0 ? 5 : 3, n);
            Rows identity = diagonalOf(std::vector<double>(static_cast<size_t>(n), 1.0));
            expectMatrix(m.W[s] * m.Sigma[s], identity, "W Sigma");
            expectMatrix(m.Whalf[s] * m.Sigmahalf[s], identity, "Whalf Sigmahalf");
            const Matrix WtW = m.Whalf[s].t() * m.Whalf[s];
            for (int32_t i = 1; i <= n; ++i)
                for (int32_t j = 1; j <= n; ++j) {
                    EXPECT_NEAR(WtW(i, j), m.W[s](i, j), 1e-13) << i << "," << j;
                    if (std::abs(i - j) > 1) {
                        EXPECT_EQ(0.0, m.W[s](i, j)) << i << "," << j;
                    }
                }
        }
        // Slot 0 pools rows 1..5 under phis(1) = -0.2: a corner of W is 1 / (v_1 a).
        EXPECT_NEAR(1.0 / (1.0 - 0.04), m.W[0](1, 1), 1e-15);
        // Rows 1 and 3 belong to different clusters, yet the pooled slot treats its rows as one
        // chain: two steps apart give (-0.2)^2 = 0.04, times the standard deviations 1 and
        // sqrt(2).
        EXPECT_NEAR(0.04 * std::sqrt(1.0 * 2.0), m.Sigma[0](1, 3), 1e-15);
    }
}

// With phi = 0 the autocorrelated error models give the independent matrices:
// zeros off the diagonal exactly, the diagonal to rounding (the AR(1) form
// squares the standard deviations where the independent form reads v).
TEST(ClusterWeightMatrices, ZeroCoefficientsReproduceIndependentErrors)
{
    const ColumnVector v = vectorOf({2.5, 0.4, 1.0, 9.0, 0.25});
    // The first cluster lists row 5 before row 1, so the pooled order 5, 1, 2, 3, 4 differs from
    // that of v, and both error models have to follow it.
    const auto clusters = clustersOf({{5, 1}, {2, 3, 4}});
    ColumnVector phis(3);
    phis = 0.0;
    ClusterMatrices independent;
    buildClusterWeightMatrices(independent.W, independent.Sigma, independent.Whalf, independent.Sigmahalf, clusters,
                               v, phis, 0);
    for (int32_t mode : {1, 2}) {
        ClusterMatrices m;
        buildClusterWeightMatrices(m.W, m.Sigma, m.Whalf, m.Sigmahalf, clusters, v, phis, mode);
        for (int32_t s = 0; s <= 2; ++s) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " slot " << s);
            // Pointers pair the matrices without copying them; both structures outlive the pairs.
            const std::pair<const Matrix*, const Matrix*> pairs[] = {{&m.W[s], &independent.W[s]},
                                                                     {&m.Sigma[s], &independent.Sigma[s]},
                                                                     {&m.Whalf[s], &independent.Whalf[s]},
                                                                     {&m.Sigmahalf[s], &independent.Sigmahalf[s]}};
            for (const auto& [a, b] : pairs) {
                ASSERT_EQ(b->Nrows(), a->Nrows());
                ASSERT_EQ(b->Ncols(), a->Ncols());
                for (int32_t i = 1; i <= a->Nrows(); ++i)
                    for (int32_t j = 1; j <= a->Ncols(); ++j) {
                        // The diagonal bound is purely relative: 9e-15 for an entry of 9. Off the
                        // diagonal the exact comparison still accepts a negative zero, since -0.0
                        // equals 0.0.
                        if (i == j)
                            EXPECT_NEAR((*b)(i, j), (*a)(i, j), 1e-15 * std::fabs((*b)(i, j)))
                                << std::setprecision(17) << i << "," << j;
                        else
                            EXPECT_EQ(0.0, (*a)(i, j)) << i << "," << j;
                    }
            }
        }
    }
}

// Rows outside v, too few coefficients and an unknown error model are refused
// before the arrays change; a slot of one observation under AR(1) errors stops
// the call at that slot, the earlier slots built.
TEST(ClusterWeightMatrices, RefusedPartitions)
{
    const ColumnVector v = vectorOf({1.0, 2.0, 3.0});
    struct Case {
        const char* name;
        RowLists clusters;
        // Two clusters need three coefficients, one for each slot and one for the pool. The case
        // with two is refused even for mode 0, whose matrices do not depend on them.
        int32_t nPhis;
        int32_t mode;
        const char* message;
    } cases[] = {
        {"row 0", {{1, 0}, {3}}, 3, 0, "Row (value=0) of cluster 1 is out of range, [1, 3]."},
        {"row beyond v", {{1, 2}, {4}}, 3, 1, "Row (value=4) of cluster 2 is out of range, [1, 3]."},
        {"negative row", {{-1}}, 2, 2, "Row (value=-1) of cluster 1 is out of range, [1, 3]."},
        {"too few coefficients", {{1, 2}, {3}}, 2, 0,
         "Number of autocorrelation coefficients (value=2) is less than the 3 slots of 2 clusters."},
        {"unknown error model", {{1, 2}, {3}}, 3, 3, "Autocorrelation type (value=3) is out of range, [0, 2]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnVector phis(c.nPhis);
        phis = 0.1;
        ClusterMatrices m;
        // Each array starts with a single 1 x 1 matrix holding 7 as a marker, so that a refused
        // call which had already resized or overwritten an output is found out below.
        for (OneDimensionArray<Matrix>* a : {&m.W, &m.Sigma, &m.Whalf, &m.Sigmahalf}) {
            a->initialize(1);
            (*a)[0] = Matrix(1, 1);
            (*a)[0](1, 1) = 7.0;
        }
        try {
            buildClusterWeightMatrices(m.W, m.Sigma, m.Whalf, m.Sigmahalf, clustersOf(c.clusters), v, phis, c.mode);
            // ADD_FAILURE records the failure without leaving the test, so the markers are still
            // checked after a call that raised nothing.
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(c.message, e.GetErrorMessage());
            EXPECT_NE(std::string::npos, std::string(e.GetCallpath()).find("buildClusterWeightMatrices"));
        }
        for (OneDimensionArray<Matrix>* a : {&m.W, &m.Sigma, &m.Whalf, &m.Sigmahalf}) {
            ASSERT_EQ(1, a->GetSize());
            EXPECT_EQ(7.0, (*a)[0](1, 1));
        }
    }

    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "single observation, mode " << mode);
        ColumnVector phis(3);
        phis = 0.5;
        ClusterMatrices m;
        try {
            buildClusterWeightMatrices(m.W, m.Sigma, m.Whalf, m.Sigmahalf, clustersOf({{1, 2}, {3}}), v, phis, mode);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ("Autocorrelated errors need at least 2 observations (value=1).", e.GetErrorMessage());
            // The message gives the number of observations but not where they came from; the call
            // path supplies the slot.
            EXPECT_NE(std::string::npos, std::string(e.GetCallpath()).find("slot 2"));
        }
        // The arrays began empty, so their size of 3 shows that they are sized before the slots
        // are built. Slots 0 and 1 hold their 3 and 2 rows, and the slot that failed is still an
        // empty matrix.
        ASSERT_EQ(3, m.W.GetSize());
        EXPECT_EQ(3, m.W[0].Nrows());
        EXPECT_EQ(2, m.W[1].Nrows());
        EXPECT_EQ(0, m.W[2].Nrows());
    }
}
