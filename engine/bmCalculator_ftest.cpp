// bmCalculator: F statistics, permutation tests, the calculator's generator and shuffle, the generalized inverse and distribution helpers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "models/SearchPath.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"
#include "stats/MatrixOperation.h"


namespace {
constexpr double kEps = 2.220446049250313e-16;

// ((SSE0 - SSE1) / SSE1) ratio, 0 when SSE1 is not positive.
double fValue(double sseNull, double sseAlt, double ratio)
{
    return sseAlt > 0.0 ? ((sseNull - sseAlt) / sseAlt) * ratio : 0.0;
}

// The observed statistic of a permutation test between kNull and kAlt bendmarks on n
// observations (0 where it cannot be worked out), and the ratio of the degrees of freedom that
// every data set's statistic is scaled with.
struct ObservedStatistic {
    int32_t dfNum = 0, dfDen = 0;
    bool tested = false;  // F worked out: degrees of freedom on both sides and an error sum above 0
    double F = 0.0;
    double ratio = 1.0;
};

ObservedStatistic observedStatistic(int32_t kNull, int32_t kAlt, int32_t n, double sseNull1, double sseAlt1)
{
    ObservedStatistic o;
    o.dfNum = (2 * kAlt + 2) - (2 * kNull + 2);
    o.dfDen = n - (2 * kAlt + 2);
    o.tested = o.dfNum > 0 && o.dfDen > 0 && sseAlt1 > 0.0;
    if (o.tested) {
        const double ratio = static_cast<double>(o.dfDen) / static_cast<double>(o.dfNum);
        o.F = ((sseNull1 - sseAlt1) / sseAlt1) * ratio;
    }
    o.ratio = o.dfNum > 0 ? static_cast<double>(o.dfDen) / static_cast<double>(o.dfNum) : 1.0;
    return o;
}

// Statistics below this are never cut for (far above the count's own tolerance kEps, and
// never significant).
constexpr double kSmallestCutF = 1e-6;
}  // namespace

double bmCalculator::FProb(double F, int32_t df1, int32_t df2)
try {
    if (df1 <= 0 || df2 <= 0) return 0.0;
    // A statistic of 0 (or below) carries no evidence against the null model.
    if (F <= 0.0) return 1.0;
    int32_t which = 1, status = 0;
    double p = 0.0, q = 0.0, f = F, dfn = df1, dfd = df2, bound = 0.0;
    gpStatClass->cdff(which, p, q, f, dfn, dfd, status, bound);
    // A statistic the distribution cannot take (not a number) is not significant.
    if (status != 0) return 1.0;
    return q;
} catch (...) {
    BmRethrowWithCallpath("FProb()", "bmCalculator", BmStdConversion::Calculator);
}

double bmCalculator::FTest(int32_t kNull, int32_t kAlt, double dAlpha, int32_t N, const ColumnVector& sseNull,
                           const ColumnVector& sseAlt, bmFTest* pTest)
try {
    if (pTest == nullptr) BmException::Generate("Null F-test record passed to FTest.", "bmCalculator");
    const ObservedStatistic observed = observedStatistic(kNull, kAlt, gwNObs, sseNull(1), sseAlt(1));
    const int32_t dfNum = observed.dfNum;
    const int32_t dfDen = observed.dfDen;
    const double F = observed.F;
    const double p = observed.tested ? FProb(F, dfNum, dfDen) : 1.0;
    pTest->SetF(F);
    pTest->SetPValue(p);
    pTest->SetDegFdmDenom(dfDen);
    pTest->SetStandardDegFdmNum(dfNum);
    if (dfNum == 2 && dfDen > 0) {
        pTest->SetHasSecondStat(true);
        const double F2 = 2.0 * F / 3.0;
        pTest->SetSecondF(F2);
        pTest->SetSecondDegFdmNum(3);
        pTest->SetSecondPValue(FProb(F2, 3, dfDen));
    }
    pTest->SetNumPerm(N);
    if (N <= 1) return 0.0;
    const double ratio = observed.ratio;
    int32_t count = 0;
    for (int32_t i = 1; i <= N; ++i) {
        const double Fi = fValue(sseNull(i), sseAlt(i), ratio);
        // Equal within the machine epsilon counts, so the observed series always does.
        if (std::fabs(Fi - F) < kEps || Fi > F) ++count;
    }
    const double perm = static_cast<double>(count) / static_cast<double>(N);
    pTest->SetPermPVal(perm);
    pTest->SetAlpha(dAlpha);
    return perm;
} catch (...) {
    BmRethrowWithCallpath("FTest()", "bmCalculator", BmStdConversion::Calculator);
}

bool bmCalculator::PermutationCuts(int32_t kNull, int32_t kAlt, int32_t N, const ColumnVector& sseNull,
                                   double sseAlt1Bound, std::vector<double>& cuts) const
try {
    cuts.assign(static_cast<size_t>(std::max<int32_t>(N, 0)), std::numeric_limits<double>::infinity());
    if (N < 2 || sseNull.Nrows() < N) return false;
    const ObservedStatistic observed = observedStatistic(kNull, kAlt, gwNObs, sseNull(1), sseAlt1Bound);
    const double F = observed.F;
    const double ratio = observed.ratio;
    // Why a data set whose error sum s is above its cut is not counted by FTest. With F >= 0
    // finite, ratio > 0 and q = fl(1 + fl(F / ratio)), q <= 1 + F / ratio + 2u (1 + F / ratio)
    // (u the unit roundoff). For a = sseNull(i) the cut gives a / s < q / (1 + 1e-9)
    // (models/SearchPath.h), so the exact statistic F_i = (a / s - 1) ratio is below
    // (F + 2u (ratio + F) - 1e-9 ratio) / (1 + 1e-9), that is F - F_i > 0.99e-9 (ratio + F).
    // Worked out in floating point, ((a - s) / s) ratio takes three roundings of a value between
    // -ratio and F (a / s > 0), so it errs by at most 3.01u (ratio + F): the computed F_i is below
    // F by more than 0.98e-9 (ratio + F) >= 0.98e-15, given ratio + F >= 1e-6, far above kEps with
    // the rounding of the difference: neither |F_i - F| < kEps nor F_i > F. Not a number (an s
    // of +infinity, "none met") compares false and is not counted either. The cuts are
    // positive, so an s of 0 or below, whose statistic is 0, is never cut: it is counted by the
    // rule for 0, as on a search without cuts. No cut where the proof does not hold: no
    // statistic, F small or not finite, a ratio too small, a null error sum not positive and
    // finite (permutationCut).
    // F here is the statistic of the bound b; FTest's is that of the observed sum s1, and for
    // 0 < s1 <= b it is no smaller (the caller checks s1 once it has it): with F > 0,
    // fl(sseNull(1) - s1) >= fl(sseNull(1) - b) > 0, and each rounded step (the difference, the
    // quotient by a larger or equal divisor, the product by ratio) is monotone, so FTest's
    // statistic is at least F and the sets above their cuts stay below it by the margin above.
    if (!observed.tested || !(F >= kSmallestCutF) || !std::isfinite(F)) return false;
    if (!(ratio > 0.0) || !std::isfinite(ratio) || !(ratio + F >= 1e-6)) return false;
    const double q = 1.0 + F / ratio;
    bool any = false;
    for (int32_t i = 2; i <= N; ++i) {
        cuts[static_cast<size_t>(i - 1)] = bm_models::permutationCut(sseNull(i), q);
        any = any || cuts[static_cast<size_t>(i - 1)] < std::numeric_limits<double>::infinity();
    }
    return any;
} catch (...) {
    BmRethrowWithCallpath("PermutationCuts()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::FTestObs(bmFTest* pTest, int32_t kNull, int32_t kAlt, const ColumnVector& sseNull,
                            const ColumnVector& sseAlt)
try {
    if (pTest == nullptr) BmException::Generate("Null F-test record passed to FTestObs.", "bmCalculator");
    const int32_t dfNum = 2 * (kAlt - kNull);
    const int32_t dfDen = gwNObs - (2 * kNull + 2);
    const double ratio = dfNum > 0 ? static_cast<double>(dfDen) / static_cast<double>(dfNum) : 1.0;
    const double F = fValue(sseNull(1), sseAlt(1), ratio);
    pTest->SetStandardDegFdmNum(dfNum);
    pTest->SetDegFdmDenom(dfDen);
    pTest->SetF(F);
    pTest->SetPValue(FProb(F, dfNum, dfDen));
} catch (...) {
    BmRethrowWithCallpath("FTestObs()", "bmCalculator", BmStdConversion::Calculator);
}

bool bmCalculator::FTestPerm(const bmFTest* pTest, int32_t i, const ColumnVector& sseNull,
                             const ColumnVector& sseAlt) const
try {
    if (pTest == nullptr) BmException::Generate("Null F-test record passed to FTestPerm.", "bmCalculator");
    const int32_t dfNum = pTest->GetStandardDegFdmNum();
    const double ratio =
        dfNum > 0 ? static_cast<double>(pTest->GetDegFdmDenom()) / static_cast<double>(dfNum) : 1.0;
    // No tolerance here: an early-stopping test counts only statistics at least as large.
    return fValue(sseNull(i), sseAlt(i), ratio) >= pTest->GetF();
} catch (...) {
    BmRethrowWithCallpath("FTestPerm()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::Permute(int32_t k, const Matrix& B, const Matrix& fitted, const Matrix& resid, int32_t N)
try {
    if (!gpmY) BmException::Generate("The responses of the cohort are not loaded.", "bmCalculator");
    if (N < 1) BmException::Generatef("Number of data sets (value=%d) must be at least 1.", "bmCalculator", static_cast<int>(N));
    const int32_t n = gwNObs;
    const size_t ns = static_cast<size_t>(n);
    const size_t Ns = static_cast<size_t>(N);
    std::vector<double> r(ns);
    for (int32_t i = 1; i <= n; ++i) r[static_cast<size_t>(i - 1)] = resid(k + 1, i);
    const bool bIndependent = SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE;
    // The model's values, read (and checked) before the responses change: f the fitted values,
    // and B's diagonal (independent errors) or B itself, row after row.
    std::vector<double> f, b;
    if (N > 1) {
        f.resize(ns);
        b.resize(bIndependent ? ns : ns * ns);
        for (int32_t i = 1; i <= n; ++i) {
            f[static_cast<size_t>(i - 1)] = fitted(k + 1, i);
            if (bIndependent) {
                b[static_cast<size_t>(i - 1)] = B(i, i);
            } else {
                for (int32_t m = 1; m <= n; ++m) b[static_cast<size_t>(i - 1) * ns + static_cast<size_t>(m - 1)] = B(i, m);
            }
        }
    }
    // Every cell of the responses is written below: a matrix of the same shape (the last test's
    // sets) is written over in place, with no zero fill and no fresh pages.
    if (gpmY->Nrows() != n || gpmY->Ncols() != N) {
        Matrix Y(n, N);
        for (int32_t i = 1; i <= n; ++i) Y.Store()[static_cast<size_t>(i - 1) * Ns] = (*gpmY)(i, 1);
        *gpmY = std::move(Y);
    }
    double* y = gpmY->Store();
    // A row of Y holds one observation of every set. Every data set's reordering is drawn set
    // after set from the one random stream (each set reorders the one before it); each value is
    // v + fitted with v = B r summed in the order of the observations.
    constexpr size_t kSetsPart = 256;
    const size_t parts = (Ns - 1 + kSetsPart - 1) / kSetsPart;
    bm_models::SearchHelpers* helpers = bm_models::searchHelpersOfThisThread();
    const bool inParts = helpers != nullptr && parts >= 2 && helpers->IdleHelpers() > 0;
    if (bIndependent && !inParts) {
        // A set's values are written as soon as it is drawn: its n cells lie in n rows, and the
        // next sets' cells share their cache lines.
        for (size_t j = 1; j < Ns; ++j) {
            ShuffleValues(r.data());
            for (size_t i = 0; i < ns; ++i) {
                const double v = b[i] * r[i];
                y[i * Ns + j] = v + f[i];
            }
        }
        return;
    }
    // Otherwise the sets are drawn first, one after another into one block, and their values
    // written a tile of sets at a time (autocorrelated errors: n products per value), in parts on
    // the run's idle workers where there are some: the draws alone stay on this thread. The
    // block is the last test's where it is large enough.
    if (m_setBuffers.shuffledSize < ns * (Ns - 1)) {
        m_setBuffers.shuffled.reset();
        m_setBuffers.shuffled.reset(new double[ns * (Ns - 1)]);
        m_setBuffers.shuffledSize = ns * (Ns - 1);
    }
    double* const shuffled = m_setBuffers.shuffled.get();
    for (size_t j = 0; j + 1 < Ns; ++j) {
        ShuffleValues(r.data());
        std::copy(r.begin(), r.end(), shuffled + j * ns);
    }
    auto writeSets = [&](size_t j0, size_t j1) {
        constexpr size_t kTile = 64;
        for (size_t t0 = j0; t0 < j1; t0 += kTile) {
            const size_t t1 = std::min(j1, t0 + kTile);
            for (size_t i = 0; i < ns; ++i) {
                double* row = y + i * Ns + 1;
                if (bIndependent) {
                    for (size_t j = t0; j < t1; ++j) {
                        const double v = b[i] * shuffled[j * ns + i];
                        row[j] = v + f[i];
                    }
                    continue;
                }
                const double* bi = b.data() + i * ns;
                for (size_t j = t0; j < t1; ++j) {
                    const double* rj = shuffled + j * ns;
                    double v = 0.0;
                    for (size_t m = 0; m < ns; ++m) v += rj[m] * bi[m];
                    row[j] = v + f[i];
                }
            }
        }
    };
    if (!inParts) {
        writeSets(0, Ns - 1);
    } else {
        bm_models::runPartsOnHelpers(*helpers, static_cast<int32_t>(parts), [&](int32_t part) {
            const size_t j0 = static_cast<size_t>(part) * kSetsPart;
            writeSets(j0, std::min(Ns - 1, j0 + kSetsPart));
        });
    }
} catch (...) {
    BmRethrowWithCallpath("Permute()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::Shuffle(ColumnVector& v)
try {
    const int32_t n = gwNObs;
    if (v.Nrows() >= n) {
        ShuffleValues(v.Store());
        return;
    }
    // A vector shorter than the observations: the checked accessors raise the index error at
    // the first draw that reaches past its end.
    for (int32_t i = 1; i <= n - 1; ++i) {
        const int32_t j = RandomInt(i, n);
        const double t = v(i);
        v(i) = v(j);
        v(j) = t;
    }
} catch (...) {
    BmRethrowWithCallpath("Shuffle()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::ShuffleValues(double* v)
{
    // RandomInt's draws written out on the generator itself: u * (hi - lo + 1) + lo lies in
    // [lo, hi + 1), where converting to an integer truncates as std::trunc does.
    MersenneTwister& generator = *gpMersenneTwister;
    const int32_t n = gwNObs;
    for (int32_t i = 1; i <= n - 1; ++i) {
        const double u = generator.Generate();
        const auto j = static_cast<int32_t>(u * static_cast<double>(n - i + 1) + static_cast<double>(i));
        std::swap(v[i - 1], v[j - 1]);
    }
}

int32_t bmCalculator::RandomInt(int32_t lo, int32_t hi)
{
    const double u = gpMersenneTwister->Generate();
    return static_cast<int32_t>(std::trunc(u * static_cast<double>(hi - lo + 1) + static_cast<double>(lo)));
}

bool bmCalculator::Invert(int32_t k, const SymmetricMatrix& S, Matrix& out, int32_t* pRank) const
try {
    if (S.Nrows() != k)
        BmException::Generatef("Invert expects a %d x %d matrix (has %d rows).", "bmCalculator", static_cast<int>(k),
                               static_cast<int>(k), static_cast<int>(S.Nrows()));
    Matrix G;
    int16_t rank = 0;
    const bool ok = MatrixOperation::generalizedInverse(S, G, rank);
    if (pRank != nullptr) *pRank = rank;
    if (!ok) return false;
    out = std::move(G);
    return true;
} catch (...) {
    // The call path has always read "INVERT" for a BmException and "INVERT()" for a standard exception.
    BmRethrowWithCallpath({"INVERT", "bmCalculator", BmStdConversion::None},
                          {"INVERT()", "bmCalculator", BmStdConversion::Calculator});
}

void bmCalculator::Invert2by2(const Matrix& in, Matrix& out) const
try {
    if (in.Nrows() == 1 && in.Ncols() == 1) {
        out.ReSize(1, 1);
        out(1, 1) = 1.0 / in(1, 1);
    } else if (in.Nrows() == 2 && in.Ncols() == 2) {
        const double det = in(1, 1) * in(2, 2) - in(1, 2) * in(2, 1);
        out.ReSize(2, 2);
        out(1, 1) = in(2, 2) / det;
        out(1, 2) = -in(1, 2) / det;
        out(2, 1) = -in(2, 1) / det;
        out(2, 2) = in(1, 1) / det;
    } else {
        out = in.i();
    }
} catch (...) {
    BmRethrowWithCallpath("Invert2by2()", "bmCalculator", BmStdConversion::Calculator);
}

double bmCalculator::FCritical(double p, int32_t df1, int32_t df2)
try {
    if (!(p > 0.0 && p < 1.0) || df1 <= 0 || df2 <= 0) return kMissing;
    int32_t which = 2, status = 0;
    double P = p, Q = 1.0 - p, f = 0.0, dfn = df1, dfd = df2, bound = 0.0;
    gpStatClass->cdff(which, P, Q, f, dfn, dfd, status, bound);
    return status == 0 ? f : kMissing;
} catch (...) {
    BmRethrowWithCallpath("FCritical()", "bmCalculator", BmStdConversion::Calculator);
}

double bmCalculator::TCritical(double p, double df)
try {
    if (!(p > 0.0 && p < 1.0) || !(df > 0.0)) return kMissing;
    int32_t which = 2, status = 0;
    double P = p, Q = 1.0 - p, t = 0.0, d = df, bound = 0.0;
    gpStatClass->cdft(which, P, Q, t, d, status, bound);
    return status == 0 ? t : kMissing;
} catch (...) {
    BmRethrowWithCallpath("TCritical()", "bmCalculator", BmStdConversion::Calculator);
}

double bmCalculator::TCdf(double t, double df)
try {
    if (!(t > 0.0) || !(df > 0.0)) return kMissing;
    int32_t which = 1, status = 0;
    double P = 0.0, Q = 0.0, tt = t, d = df, bound = 0.0;
    gpStatClass->cdft(which, P, Q, tt, d, status, bound);
    return status == 0 ? P : kMissing;
} catch (...) {
    BmRethrowWithCallpath("TCdf()", "bmCalculator", BmStdConversion::Calculator);
}

bool bmCalculator::CoefficientTTest(double& se, double& t, double& p, double estimate, double variance, double df)
try {
    se = std::sqrt(std::fabs(variance));
    if (variance < 0.0) {
        se = -se;
        t = 0.0;
        p = 1.0;
        return false;
    }
    if (!(variance > 0.0)) return false;  // zero (or not a number): no test
    t = estimate / se;
    if (t == 0.0) {
        p = 1.0;
        return true;
    }
    const double cdf = TCdf(std::fabs(t), df);
    // Without degrees of freedom the p-value is missing, never a number that reads as significant.
    p = cdf == kMissing ? kMissing : 2.0 * (1.0 - cdf);
    return true;
} catch (...) {
    BmRethrowWithCallpath("CoefficientTTest()", "bmCalculator", BmStdConversion::Calculator);
}

bool bmCalculator::IsRepeatPos(int32_t pos, std::vector<bool>& seen, int32_t& iLargest)
{
    if (pos == -1) pos = 0;
    bool repeat = false;
    if (pos > 0) {
        if (seen.size() <= static_cast<size_t>(pos)) seen.resize(static_cast<size_t>(pos) + 1, false);
        if (seen[static_cast<size_t>(pos)])
            repeat = true;
        else
            seen[static_cast<size_t>(pos)] = true;
    }
    if (pos > iLargest) iLargest = pos;
    return repeat;
}

bool bmCalculator::IsEqual(double a, double b) { return std::fabs(a - b) < kEps; }
