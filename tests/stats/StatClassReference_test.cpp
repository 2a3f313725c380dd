// Every row of the independent reference table of distribution values, within its stated tolerance.
#include "stats/StatClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One data line of the table. The order of args is the order in the file, and evaluate reads them
// by position: a[0] is the point or the probability, and the parameters follow.
struct Row {
    std::string function;
    std::vector<double> args;
    double value;
    int line;
};

// A file that cannot be opened gives an empty vector and no error of its own; the row count
// asserted in the test turns that into a failure.
std::vector<Row> readTable()
{
    std::vector<Row> rows;
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/distributions.tsv");
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (lineNo == 1) continue; // header
        std::istringstream ls(line);
        std::string fn, args, value;
        std::getline(ls, fn, '\t');
        std::getline(ls, args, '\t');
        std::getline(ls, value, '\t');
        Row r;
        r.function = fn;
        r.line = lineNo;
        // The second tab field is itself a comma-separated list, so "1.5,0,1" becomes three
        // arguments.
        std::istringstream as(args);
        std::string a;
        while (std::getline(as, a, ',')) r.args.push_back(std::strtod(a.c_str(), nullptr));
        r.value = std::strtod(value.c_str(), nullptr);
        rows.push_back(r);
    }
    return rows;
}

bool isQuantile(const std::string& fn)
{
    return fn[0] == 'q';
}

// Evaluates one row with the distribution object; false when the table names no function of ours.
bool evaluate(StatClass& sc, const Row& r, double& got, int32_t& status)
{
    const std::string& f = r.function;
    // The length test comes first because f.size() - 6 would wrap around for a shorter name. For
    // "pnorm_upper", 11 characters long, base becomes "pnorm".
    const bool upper = f.size() > 6 && f.compare(f.size() - 6, 6, "_upper") == 0;
    const std::string base = upper ? f.substr(0, f.size() - 6) : f;
    double p = 0.0, q = 0.0, bound = 0.0;
    status = 0;
    // Mode 1 computes p and q from the point; the quantile branches switch to mode 2, which
    // computes the point from p and q.
    int32_t which = 1;
    // Captures by reference, so it reads the tails as the call left them. Taking q directly, not
    // as 1 - p, keeps the digits of a small upper tail.
    auto pick = [&]() { got = upper ? q : p; };
    const std::vector<double>& a = r.args;
    if (base == "pnorm") {
        double x = a[0], mean = a[1], sd = a[2];
        StatClass::cdfnor(which, p, q, x, mean, sd, status, bound);
        pick();
    } else if (base == "qnorm") {
        which = 2;
        p = a[0];
        // Mode 2 takes both tails, but the table gives just the lower one.
        q = 1.0 - p;
        double x = 0.0, mean = a[1], sd = a[2];
        StatClass::cdfnor(which, p, q, x, mean, sd, status, bound);
        got = x;
    } else if (base == "pt") {
        double t = a[0], df = a[1];
        sc.cdft(which, p, q, t, df, status, bound);
        pick();
    } else if (base == "qt") {
        which = 2;
        p = a[0];
        q = 1.0 - p;
        double t = 0.0, df = a[1];
        sc.cdft(which, p, q, t, df, status, bound);
        got = t;
    } else if (base == "pf") {
        double fv = a[0], dfn = a[1], dfd = a[2];
        sc.cdff(which, p, q, fv, dfn, dfd, status, bound);
        pick();
    } else if (base == "qf") {
        which = 2;
        p = a[0];
        q = 1.0 - p;
        double fv = 0.0, dfn = a[1], dfd = a[2];
        sc.cdff(which, p, q, fv, dfn, dfd, status, bound);
        got = fv;
    } else if (base == "pchisq") {
        double x = a[0], df = a[1];
        sc.cdfchi(which, p, q, x, df, status, bound);
        pick();
    } else if (base == "qchisq") {
        which = 2;
        p = a[0];
        q = 1.0 - p;
        double x = 0.0, df = a[1];
        sc.cdfchi(which, p, q, x, df, status, bound);
        got = x;
    } else if (base == "pbeta") {
        // The beta entry point takes x together with its complement y, so both are supplied.
        double x = a[0], y = 1.0 - a[0], sa = a[1], sb = a[2];
        sc.cdfbet(which, p, q, x, y, sa, sb, status, bound);
        pick();
    } else if (base == "qbeta") {
        which = 2;
        p = a[0];
        q = 1.0 - p;
        double x = 0.0, y = 0.0, sa = a[1], sb = a[2];
        sc.cdfbet(which, p, q, x, y, sa, sb, status, bound);
        got = x;
    } else if (base == "pgamma") {
        // the table's scale is 1/rate; the object's third parameter is the rate
        double x = a[0] / a[2], shape = a[1], rate = 1.0;
        sc.cdfgam(which, p, q, x, shape, rate, status, bound);
        pick();
    } else if (base == "qgamma") {
        which = 2;
        p = a[0];
        q = 1.0 - p;
        double x = 0.0, shape = a[1], rate = 1.0;
        sc.cdfgam(which, p, q, x, shape, rate, status, bound);
        // The quantile was found at rate 1, so it is stretched by the table's scale: at scale 2 it
        // is twice as large.
        got = x * a[2];
    } else if (base == "pbinom") {
        double s = a[0], xn = a[1], pr = a[2], ompr = 1.0 - a[2];
        sc.cdfbin(which, p, q, s, xn, pr, ompr, status, bound);
        pick();
    } else if (base == "ppois") {
        double s = a[0], lam = a[1];
        sc.cdfpoi(which, p, q, s, lam, status, bound);
        pick();
    } else if (base == "pnbinom") {
        double s = a[0], xn = a[1], pr = a[2], ompr = 1.0 - a[2];
        sc.cdfnbn(which, p, q, s, xn, pr, ompr, status, bound);
        pick();
    } else if (base == "pchisq_ncp") {
        double x = a[0], df = a[1], nc = a[2];
        sc.cdfchn(which, p, q, x, df, nc, status, bound);
        pick();
    } else if (base == "pf_ncp") {
        double fv = a[0], dfn = a[1], dfd = a[2], nc = a[3];
        sc.cdffnc(which, p, q, fv, dfn, dfd, nc, status, bound);
        pick();
    } else if (base == "lgamma") {
        // No status comes back here, so the 0 set above stands and the caller's status check
        // passes.
        got = StatClass::alngam(a[0]);
    } else if (base == "digamma") {
        got = StatClass::psi(a[0]);
    } else {
        return false; // the noncentral t has no entry point of ours
    }
    return true;
}

// The tolerance the reference's notes give for the row; returns {relative, absolute}.
void tolerance(const Row& r, double& rel, double& abs)
{
    const std::string& f = r.function;
    abs = 0.0;
    if (isQuantile(f)) {
        rel = 1e-8;
        // the searches stop at an absolute tolerance of 1e-50 as well
        abs = 1e-50;
        if (f == "qnorm") {
            rel = 1e-13;
            abs = 1e-15;
        }
        return;
    }
    if (f == "lgamma" || f == "digamma") {
        rel = 1e-13;
        // near a zero of log-gamma the rational approximation is good to about 1e-14 absolute
        if (std::fabs(r.value) < 1e-2) abs = 1e-14;
        return;
    }
    rel = 1e-13;
    bool huge = false, large = false;
    // Starts at 1 because args[0] is the point, not a parameter. A parameter of 1e6 loosens the
    // tolerance for any value, while one of 5000 does so just for values below 1e-100.
    for (size_t i = 1; i < r.args.size(); ++i) {
        if (r.args[i] >= 1e6) huge = true;
        if (r.args[i] >= 1e3) large = true;
    }
    if (huge || (large && r.value < 1e-100)) rel = 1e-12;
    if (r.value == 0.0 || r.value == 1.0) abs = 1e-13;
    if (r.value < 1e-300) abs = 1e-300; // flushed or subnormal normal-tail values
}

TEST(StatClassReference, EveryRowWithinTolerance)
{
    const std::vector<Row> rows = readTable();
    // Fatal, because with a missing or shortened table the loop below would pass while checking
    // little or nothing.
    ASSERT_EQ(rows.size(), 785u);
    StatClass sc;
    std::map<std::string, double> worst;
    std::map<std::string, std::string> worstRow;
    int skipped = 0;
    for (const Row& r : rows) {
        double got = 0.0;
        int32_t status = 0;
        if (!evaluate(sc, r, got, status)) {
            // Counted and checked after the loop, so a function name that evaluate does not
            // recognise cannot drop out unnoticed.
            ++skipped;
            continue;
        }
        double rel, abs;
        tolerance(r, rel, abs);
        const double err = std::fabs(got - r.value);
        // The larger allowance wins. With an expected value of 0 the relative part vanishes and
        // just the absolute one remains.
        const double allowed = std::fmax(rel * std::fabs(r.value), abs);
        char buf[256];
        std::snprintf(buf, sizeof buf, "line %d %s expected %.17g got %.17g status %d", r.line, r.function.c_str(),
                      r.value, got, status);
        SCOPED_TRACE(buf);
        EXPECT_EQ(status, 0);
        EXPECT_LE(err, allowed);
        const double relErr = r.value != 0.0 ? err / std::fabs(r.value) : err;
        // A function seen for the first time starts at 0.0 in the map. Using >= and not > means
        // that one whose rows all match exactly still gets a row text for the summary.
        if (relErr >= worst[r.function]) {
            worst[r.function] = relErr;
            worstRow[r.function] = buf;
        }
    }
    EXPECT_EQ(skipped, 45); // pt_ncp and pt_ncp_upper rows
    // The summary depends just on the variable being set, whatever its value, and has no effect on
    // the test result.
    if (std::getenv("BM_PRINT_WORST")) {
        for (const auto& [fn, e] : worst) std::printf("%-18s %.3g  %s\n", fn.c_str(), e, worstRow[fn].c_str());
    }
}

} // namespace
