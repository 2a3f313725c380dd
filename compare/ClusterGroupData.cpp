// ClusterGroupData: grouping of the rows of a cohort into per-group series with their variances.
#include "compare/ClusterGroupData.h"

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"

// Splits the rows into one X and Y series per distinct identifier and puts the variances on the
// diagonal of one matrix. A first pass collects row numbers by identifier, and a second builds the
// series from them. Identifier r (0-based) belongs to data row r + 1, so both inputs must be in
// the same order. No identifiers give no groups.
BendMkActionData ClusterGroupData::prepareClusterGroupData(const GroupDataFromFile& data, int32_t lLogModel,
                                                           int32_t lErrorModel)
try {
    const std::vector<std::string>& ids = data.vGroupIDs;
    const Matrix& D = data.mData;

    // One pass with a lookup by first appearance gives the same groups and row orders as
    // rescanning the remaining identifiers once per group.
    std::vector<std::string> distinct;
    // rows[g] belongs to distinct[g] and holds 1-based row numbers: identifiers A, B, A give {1,
    // 3} and {2}.
    std::vector<std::vector<int32_t>> rows;
    for (size_t r = 0; r < ids.size(); ++r) {
        size_t g = 0;
        while (g < distinct.size() && distinct[g] != ids[r]) ++g;
        if (g == distinct.size()) {
            distinct.push_back(ids[r]);
            rows.emplace_back();
        }
        rows[g].push_back(static_cast<int32_t>(r + 1));
    }

    const int32_t G = static_cast<int32_t>(distinct.size());
    const int32_t N = D.Nrows();
    BendMkActionData out;
    out.capstrGroupIDs.initialize(G);
    out.capcvX.initialize(G);
    out.capcvY.initialize(G);
    out.mV.ReSize(N);
    out.mV = 0.0;

    // m runs on across groups, so the diagonal follows group order and not input order: rows 1, 3,
    // 2 in the example above.
    int32_t m = 0;
    for (int32_t g = 0; g < G; ++g) {
        out.capstrGroupIDs[g] = BmString(distinct[static_cast<size_t>(g)]);
        const std::vector<int32_t>& members = rows[static_cast<size_t>(g)];
        const int32_t count = static_cast<int32_t>(members.size());
        ColumnVector X(count), Y(count);
        for (int32_t k = 1; k <= count; ++k) {
            const int32_t r = members[static_cast<size_t>(k - 1)];
            const double x = D(r, 1);
            const double y = D(r, 2);
            const double se = D(r, 3);
            ++m;
            X(k) = x;
            Y(k) = y;
            double v = se * se;
            // A rate of 50 with standard error 5 gets the variance 25 / 2500 = 0.01. A rate of 0
            // becomes minus infinity without an error here; ClusterRun::checkSeries refuses it
            // later.
            if (lLogModel == 1) {
                Y(k) = std::log(y);
                v = se * se / (y * y);
            }
            if (lErrorModel == 0) v = 1.0;
            out.mV(m, m) = v;
        }
        out.capcvX[g] = X;
        out.capcvY[g] = Y;
    }
    return out;
} catch (...) {
    BmRethrowWithCallpath("prepareClusterGroupData()", "ClusterGroupData", BmStdConversion::Announce);
}
