// bmCalculateRates: the direct method, with weights from the standard population of the set being adjusted.
#include "datainput/bmCalculateRates.h"

#include <cmath>

namespace {

// The value at a position of a record; a record without it is a broken input.
double At(const std::vector<double>& vRecord, int iPosition, const char* sWhat)
{
    // The sign is tested before the cast, because a negative position turned into size_t would
    // become a huge index.
    if (iPosition < 0 || static_cast<size_t>(iPosition) >= vRecord.size())
        BmGenerateExceptionf("The %s position %d is outside the record of %d values.", "bmCalculateRates", sWhat, iPosition,
                             static_cast<int>(vRecord.size()));
    return vRecord[static_cast<size_t>(iPosition)];
}

} // namespace

bmCalculateRates::bmCalculateRates()
try {
} catch (BmException& e) {
    e.AddCallpath("bmCalculateRates()", "bmCalculateRates");
    throw;
}

bmCalculateRates::bmCalculateRates(bmSession* pSession)
try : m_pSession(pSession) {
} catch (BmException& e) {
    e.AddCallpath("bmCalculateRates()", "bmCalculateRates");
    throw;
}

// The session is checked here and not in the constructor, so an object built with a null session
// fails when rates are first asked for.
int32_t bmCalculateRates::ratesPerN() const
{
    if (m_pSession == nullptr) BmGenerateException("Session does not exist - invalid pointer.", "bmCalculateRates");
    return m_pSession->GetInt(bmSession::RATES_PER_N);
}

// Computes, for each year table, one row per age group definition. Weights are shares of the
// standard population within that definition, not within the whole table. The finished years
// collect in m_vPerYear, and m_vCurrent ends up holding the last one.
void bmCalculateRates::ComputeAgeAdjRates_Clustering(bmRateTableList vByYear, int iCountPos, int iPopPos, int iStdPopPos,
                                                     BmVector<bmClusterFormat> vFormats)
try {
    const double N = ratesPerN();
    // Cleared after the session check, so a missing session leaves the earlier results in place. A
    // failure further down leaves the years completed before it.
    m_vPerYear.clear();
    m_vClusterFormats = vFormats;
    if (vFormats.GetNumElements() == 0) BmGenerateException("No cluster format was given for the age-adjusted rates.", "bmCalculateRates");
    // Only the first format is used for the rates, though the whole list is stored.
    const bmClusterFormat& format = vFormats.GetElement(0);
    const int G = format.GetNumFormats();
    for (size_t y = 0; y < vByYear.size(); ++y) {
        const bmRateTable& vYear = vByYear[y];
        // Starting from zeros gives a definition without members a row of zeros, so row g still
        // belongs to definition g.
        m_vCurrent.assign(static_cast<size_t>(G), std::vector<double>(RC_NUM, 0.0));
        for (int g = 0; g < G; ++g) {
            const bmAdjustVarFormat group = format.GetFormat(g);
            const BmVector<int>& vMembers = group.vGroupIndices;
            if (vMembers.GetNumElements() == 0) continue;
            // The return type is spelled out as a reference so that looking up a record doesn't
            // copy it.
            auto record = [&vYear, y](int m) -> const std::vector<double>& {
                if (m < 0 || static_cast<size_t>(m) >= vYear.size())
                    BmGenerateExceptionf("Age group %d is not in year table %d, which holds %d age groups.", "bmCalculateRates",
                                         m, static_cast<int>(y), static_cast<int>(vYear.size()));
                return vYear[static_cast<size_t>(m)];
            };
            double S = 0.0;
            // The total needs its own pass, since every weight below divides by it.
            for (int m : vMembers) S += At(record(m), iStdPopPos, "standard population");
            // Written as a negation so that a NaN total is refused along with zero and negative
            // ones.
            if (!(S > 0.0))
                BmGenerateExceptionf("The standard populations of age group definition %d sum to %g in year table %d; "
                                     "age-adjusted rates need a positive standard-population total.",
                                     "bmCalculateRates", g, S, static_cast<int>(y));
            double dCount = 0.0, dPop = 0.0, dStdPop = 0.0, dRate = 0.0, dVar = 0.0;
            for (int m : vMembers) {
                const std::vector<double>& r = record(m);
                const double c = At(r, iCountPos, "count");
                const double p = At(r, iPopPos, "population");
                const double s = At(r, iStdPopPos, "standard population");
                dCount += c;
                dPop += p;
                dStdPop += s;
                // A member without population adds no rate or variance, which avoids dividing by
                // zero. Its standard population is still part of S, so the other weights are not
                // scaled up to replace it.
                if (p > 0.0) {
                    // With N = 1000, take members (count 10, population 1000, standard 300) and
                    // (40, 2000, 100). S is 400 and the weights are 0.75 and 0.25, so the rate is
                    // 7.5 + 5 = 12.5. The variance is 0.000005625 + 0.000000625 = 0.00000625,
                    // whose root 0.0025 gives a standard error of 2.5.
                    const double w = s / S;
                    dRate += N * w * (c / p);
                    dVar += w * w * c / (p * p);
                }
            }
            std::vector<double>& vRow = m_vCurrent[static_cast<size_t>(g)];
            vRow[RC_COUNT] = dCount;
            vRow[RC_POPULATION] = dPop;
            vRow[RC_STD_POPULATION] = dStdPop;
            vRow[RC_RATE] = dRate;
            // dVar is summed without N, so the scale is applied once, after the root.
            vRow[RC_STD_ERROR] = N * std::sqrt(dVar);
        }
        m_vPerYear.push_back(m_vCurrent);
    }
} catch (BmException& e) {
    e.AddCallpath("ComputeAgeAdjRates_Clustering()", "bmCalculateRates");
    throw;
}

// Treats each whole year table as a single cluster, with the same weighting as above. Just the
// rate and its standard error are filled in; the count and population columns of the row stay 0.
// An empty year table has a total of 0 and is refused.
void bmCalculateRates::ComputeAgeAdjRatesFor1Cluster(bmRateTableList vByYear, int iCountPos, int iPopPos, int iStdPopPos)
try {
    const double N = ratesPerN();
    m_vPerYear.clear();
    for (const bmRateTable& vYear : vByYear) {
        m_vCurrent.assign(1, std::vector<double>(RC_NUM, 0.0));
        const double T = SumColumn(vYear, iStdPopPos);
        if (!(T > 0.0)) BmGenerateException("ERROR with dStndPopTotal", "bmCalculateRates");
        double dRate = 0.0, dVar = 0.0;
        for (const std::vector<double>& r : vYear) {
            const double c = At(r, iCountPos, "count");
            const double p = At(r, iPopPos, "population");
            const double s = At(r, iStdPopPos, "standard population");
            if (p > 0.0) {
                const double w = s / T;
                dRate += N * w * c / p;
                dVar += w * w * c / (p * p);
            }
        }
        m_vCurrent[0][RC_RATE] = dRate;
        m_vCurrent[0][RC_STD_ERROR] = N * std::sqrt(dVar);
        m_vPerYear.push_back(m_vCurrent);
    }
} catch (BmException& e) {
    e.AddCallpath("ComputeAgeAdjRatesFor1Cluster()", "bmCalculateRates");
    throw;
}

// Works in place: columns 2 to 4 are read, and columns 0 and 1 receive the row's own share of the
// adjusted rate and its standard error. The shares are relative to the whole table, so column 0
// sums to the table's adjusted rate.
void bmCalculateRates::ComputeAgeAdjRateBestClusters(bmRateTable& vTable)
try {
    const double N = ratesPerN();
    const double T = SumColumn(vTable, 4);
    if (!(T > 0.0)) BmGenerateException("ERROR with dStndPopTotal", "bmCalculateRates");
    for (std::vector<double>& r : vTable) {
        const double c = At(r, 2, "count");
        const double p = At(r, 3, "population");
        // Once position 4 has been read successfully, the writes to positions 0 and 1 are known to
        // be inside the record.
        const double s = At(r, 4, "standard population");
        if (p > 0.0) {
            // With N = 1000, s = 200 and T = 800, f is 250. A count of 25 in a population of 5000
            // then gives a rate of 1.25 and a standard error of 250 * 5 / 5000 = 0.25.
            const double f = N * s / T;
            r[0] = f * c / p;
            r[1] = f * std::sqrt(c) / p;
        } else {
            // Rows without population are overwritten too, so old values in these columns can't be
            // taken for results.
            r[0] = 0.0;
            r[1] = 0.0;
        }
    }
} catch (BmException& e) {
    e.AddCallpath("ComputeAgeAdjRateBestClusters()", "bmCalculateRates");
    throw;
}

// An empty table gives 0, which the callers here refuse as a total.
double bmCalculateRates::SumColumn(const bmRateTable& vTable, int iPosition)
{
    double dSum = 0.0;
    for (const std::vector<double>& r : vTable) dSum += At(r, iPosition, "summed");
    return dSum;
}

// Turns rows ordered by year, then group, into rows ordered by group, then year. For 2 years and 3
// groups the source rows are taken as 0, 3, 1, 4, 2, 5. Rows are appended, so whatever
// vDestination already holds stays in front.
void bmCalculateRates::ReOrderForClustering(bmRateTable& vDestination, const bmRateTable& vSource, int iNumYears,
                                            int iNumGroups)
try {
    for (int g = 0; g < iNumGroups; ++g) {
        for (int y = 0; y < iNumYears; ++y) {
            // Multiplied as long long so that a large product of years and groups can't overflow
            // int before the range test.
            const long long iIndex = static_cast<long long>(y) * iNumGroups + g;
            if (iIndex >= static_cast<long long>(vSource.size()))
                BmGenerateExceptionf("Row %lld of the rates is asked for; there are %d rows.", "bmCalculateRates", iIndex,
                                     static_cast<int>(vSource.size()));
            vDestination.push_back(vSource[static_cast<size_t>(iIndex)]);
            std::vector<double>& vRow = vDestination.back();
            // An empty row needs one slot to hold the year index.
            if (vRow.empty()) vRow.push_back(0.0);
            // Replaces the first value of the copied row with the year's zero-based index; the
            // source row is unchanged.
            vRow[0] = y;
        }
    }
} catch (BmException& e) {
    e.AddCallpath("ReOrderForClustering()", "bmCalculateRates");
    throw;
}
