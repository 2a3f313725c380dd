// EarlyStopperSet: the rows of the twelve built-in stopping tables, generated from their two rules.
#include "stats/EarlyStopperSet.h"

#include <algorithm>
#include <cstring>

namespace {

// Curtailed sampling: stop with "reject" once the rejections reach h, with "accept" once
// N - h + 1 trials have passed without reaching it. h = floor(level (N + 1)).
struct CurtailedTable {
    const char* name;
    int h;
};
constexpr int kCurtailedTrials = 5839;
constexpr CurtailedTable kCurtailed[] = {
    {"Curtailed.05.txt", 292},    {"Curtailed.05ov2.txt", 146}, {"Curtailed.05ov3.txt", 97},
    {"Curtailed.05ov4.txt", 73},  {"Curtailed.1.txt", 584},     {"Curtailed.1ov3.txt", 194},
};

// B-value boundaries: the test continues between the lines s r - t = a and t - s r = a,
// closed by the rejection limit h and N - h + 1 trials without rejection; the last cell
// carries the probability p. s = 1 / level.
struct BValueTable {
    const char* name;
    int s;
    int a;
    int N;
    int h;
    double p;
};
constexpr BValueTable kBValue[] = {
    {"Alpha.05.eps.1.txt", 20, 339, 3679, 184, 0.941692},
    {"Alpha.05ov2.eps.1.txt", 40, 593, 5479, 137, 0.941144},
    {"Alpha.05ov3.eps.1.txt", 60, 825, 7019, 117, 0.94084},
    {"Alpha.05ov4.eps.1.txt", 80, 1044, 8399, 105, 0.940828},
    {"Alpha.1.eps.1.txt", 10, 196, 2573, 257, 0.518704},
    {"Alpha.1ov3.eps.1.txt", 30, 470, 4619, 154, 0.94178},
};
// The one table whose end differs: its run at r = h stops three trials short of N, and the
// probability cell and three accepting cells follow on the same rejection count.
const char* const kShortEndTable = "Alpha.1.eps.1.txt";

void add(std::vector<EarlyStopperRow>& rows, int rejections, int trials, double value)
{
    rows.push_back({static_cast<double>(rejections), static_cast<double>(trials), value});
}

std::vector<EarlyStopperRow> curtailedRows(int h)
{
    const int N = kCurtailedTrials;
    std::vector<EarlyStopperRow> rows;
    rows.reserve(static_cast<size_t>(N) + 2);
    for (int t = h; t <= N; ++t) add(rows, h, t, 0.0);
    for (int r = h - 1; r >= 0; --r) add(rows, r, N - h + 1 + r, 1.0);
    add(rows, -1, -1, -1.0);
    return rows;
}

std::vector<EarlyStopperRow> bValueRows(const BValueTable& table)
{
    const int s = table.s, a = table.a, N = table.N, h = table.h;
    const bool shortEnd = std::strcmp(table.name, kShortEndTable) == 0;
    std::vector<EarlyStopperRow> rows;
    rows.reserve(static_cast<size_t>(N) + 2);
    int firstR = 0;
    while (s * firstR - a < firstR) ++firstR;
    for (int r = firstR; r <= h; ++r) {
        const int from = std::max(r, s * r - a - s + 2);
        const int to = r < h ? s * r - a : (shortEnd ? N - 4 : N);
        for (int t = from; t <= to; ++t) add(rows, r, t, 0.0);
    }
    if (shortEnd) {
        add(rows, h, N - 3, table.p);
        for (int t = N - 2; t <= N; ++t) add(rows, h, t, 1.0);
        for (int r = h - 1; r >= 0; --r) add(rows, r, std::min(a + s * r, N - h + 1 + r), 1.0);
    } else {
        add(rows, h - 1, N, table.p);
        for (int r = h - 2; r >= 0; --r) add(rows, r, std::min(a + s * r, N - h + 1 + r), 1.0);
    }
    add(rows, -1, -1, -1.0);
    return rows;
}

} // namespace

std::vector<EarlyStopperRow> EarlyStopperSet::GetBuiltInRows(const BmString& name)
{
    for (const CurtailedTable& table : kCurtailed) {
        if (name == table.name) return curtailedRows(table.h);
    }
    for (const BValueTable& table : kBValue) {
        if (name == table.name) return bValueRows(table);
    }
    return {};
}
