// bmCalculateRates: directly age-adjusted rates and their standard errors for compressed age groups and clusters.
#pragma once

#include "foundation/BmVector.h"
#include "session/bmClusterFormat.h"
#include "session/bmSession.h"

#include <vector>

// Positions in a rate row.
enum RateComponents : int { RC_COUNT = 0, RC_POPULATION = 1, RC_STD_POPULATION = 2, RC_RATE = 3, RC_STD_ERROR = 4, RC_NUM = 5 };

// A table is a list of rows of doubles; an input table's records stand in age-group
// order, so record i of a year is age group i. A by-year input holds one table per year.
using bmRateTable = std::vector<std::vector<double>>;
using bmRateTableList = std::vector<bmRateTable>;

class bmCalculateRates {
public:
    bmCalculateRates();
    explicit bmCalculateRates(bmSession* pSession);
    ~bmCalculateRates() = default;

    // Per year one rate row per group of the first cluster format. A group whose members'
    // standard populations do not sum to a positive number raises an error naming the
    // group and the year: its weights would be undefined.
    void ComputeAgeAdjRates_Clustering(bmRateTableList vByYear, int iCountPos, int iPopPos, int iStdPopPos,
                                       BmVector<bmClusterFormat> vFormats);
    // Per year one rate row for all records together: {0, 0, 0, rate, standard error}.
    void ComputeAgeAdjRatesFor1Cluster(bmRateTableList vByYear, int iCountPos, int iPopPos, int iStdPopPos);
    // Rows {rate, standard error, count, population, standard population}, in place.
    void ComputeAgeAdjRateBestClusters(bmRateTable& vTable);
    static double SumColumn(const bmRateTable& vTable, int iPosition);
    static void ReOrderForClustering(bmRateTable& vDestination, const bmRateTable& vSource, int iNumYears, int iNumGroups);

    const bmRateTableList& GetPerYearResults() const { return m_vPerYear; }
    const BmVector<bmClusterFormat>& GetClusterFormats() const { return m_vClusterFormats; }

private:
    int32_t ratesPerN() const;

    bmSession* m_pSession = nullptr;
    bmRateTable m_vCurrent;
    bmRateTableList m_vPerYear;
    BmVector<bmClusterFormat> m_vClusterFormats;
};
