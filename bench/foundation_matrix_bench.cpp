// Cost of the matrix layer over plain Eigen: a 6 x 6 inverse and a 30 x 30 product.
#include "foundation/BmMatrix.h"

#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <Eigen/LU>

namespace {

// A well-conditioned test matrix, the same for both sides.
double Entry(int i, int j, int n) { return i == j ? n + 1.0 : 1.0 / (i + j + 1.0); }

// This matrix type counts from 1, so the indices go to Entry unchanged.
Matrix OurMatrix(int n)
{
    Matrix m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = Entry(i, j, n);
    return m;
}

// Eigen counts from 0, hence the + 1: element (0, 1) here and (1, 2) in OurMatrix both get 1 / (1
// + 2 + 1) = 0.25.
Eigen::MatrixXd EigenMatrix(int n)
{
    Eigen::MatrixXd m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m(i, j) = Entry(i + 1, j + 1, n);
    return m;
}

void BM_Inverse6_Ours(benchmark::State& state)
{
    const Matrix a = OurMatrix(6);
    for (auto _ : state) {
        Matrix inv = a.i();
        benchmark::DoNotOptimize(inv.Store());
    }
}

void BM_Inverse6_Eigen(benchmark::State& state)
{
    const Eigen::MatrixXd a = EigenMatrix(6);
    for (auto _ : state) {
        // The MatrixXd type forces the inverse to be computed here; with auto, Eigen would only
        // build an unevaluated expression.
        Eigen::MatrixXd inv = a.inverse();
        benchmark::DoNotOptimize(inv.data());
    }
}

void BM_Product30_Ours(benchmark::State& state)
{
    const Matrix a = OurMatrix(30);
    // The transpose is stored before the loop, so only the product is timed. The Eigen case does
    // the same.
    const Matrix b = a.t();
    for (auto _ : state) {
        Matrix c = a * b;
        benchmark::DoNotOptimize(c.Store());
    }
}

void BM_Product30_Eigen(benchmark::State& state)
{
    const Eigen::MatrixXd a = EigenMatrix(30);
    const Eigen::MatrixXd b = a.transpose();
    for (auto _ : state) {
        Eigen::MatrixXd c = a * b;
        benchmark::DoNotOptimize(c.data());
    }
}

}  // namespace

BENCHMARK(BM_Inverse6_Ours);
BENCHMARK(BM_Inverse6_Eigen);
BENCHMARK(BM_Product30_Ours);
BENCHMARK(BM_Product30_Eigen);

BENCHMARK_MAIN();
