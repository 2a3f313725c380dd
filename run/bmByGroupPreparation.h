// bmByGroupPreparation: one by-group's text records turned into the arrays a calculator fits, and the rates of custom formats.
#pragma once

#include "datainput/bmRecords.h"
#include "foundation/BmMatrix.h"
#include "session/bmSession.h"

#include <cstdint>
#include <vector>

// The calculator's data of one by-group: X (n x 2: 1.0 and the shifted
// independent value), Y (n x 1), weights (n), SE (n x 1); 1-based.
struct bmByGroupArrays {
    Matrix mX;
    Matrix mY;
    ColumnVector cvWgt;
    Matrix mSE;
    // Records processed (also those beyond n, which are counted, not stored).
    int32_t lObsCounter = 0;
    // 0.5 replaced a zero count.
    bool bZeroAdded = false;
};

// Builds the arrays of one by-group from its records (in file order).
// iCohort: the run cohort index; bUsable: the reader's flag for it; lNumObs:
// the cohort's observation count including an excluded last point (the arrays
// get one row fewer when the session excludes it; the reader has already
// dropped that record); bAgeAdjFromCounts: age-adjusted rates computed from
// counts, the rate and its standard error being the records' last two fields.
// Failures raise BmException (checks of the data at notification level).
void bmPrepareCohortRecords(const bmSession& session, bmByGroupRecords vRecords, int32_t iCohort, bool bUsable,
                            int32_t lNumObs, bool bAgeAdjFromCounts, bmByGroupArrays& out);

// The observation count to give the calculator's SetMatrices, which itself
// takes one off for an excluded last point: the count before the exclusion,
// whether it came from the session (plain) or from the records processed
// (age-adjusted from counts, where the reader has already dropped the point).
int32_t bmCountForSetMatrices(const bmSession& session, int32_t lObsCounter, bool bCounterFromRecords);

// Age-group records of one by-group: per time point, per age group, {value,
// count, population, standard population}.
using bmAgeGroupTable = std::vector<std::vector<std::vector<double>>>;

// Age-adjusted rates of each custom format per time point: vRates[f][t] =
// {rate, standard error}, appended to vRates. N: rates per N. Returns the
// number of time points (the new observation counter).
int32_t bmProcessAgeGroupCohortData(const bmAgeGroupTable& vAgeGroups,
                                    std::vector<std::vector<std::vector<double>>>& vRates,
                                    const std::vector<std::vector<int32_t>>& vFormatMembers, double dRatesPerN);

class bmCalculateRates;

// What the clustering engine takes of one by-group: the compressed age groups,
// and per group and time point one row {time index, age-adjusted rate, its
// standard error, total count, total population, total standard population},
// the rows group by group (R = groups x time points), with one label per row
// (the group number in decimal).
struct bmClusterCohortData {
    Matrix mCluster;
    std::vector<BmString> vLabels;
    std::vector<bmAdjustVarFormat> vFormats;
    int32_t lNumTimePoints = 0;
};

// Compresses the by-group's age groups (the session's cluster formats as start
// groups, or one group per line of the age-group format when it has none),
// computes the age-adjusted rate of every compressed group per time point with
// the run's rates calculator and lays the rows out for the clustering engine.
void bmPrepareClusterCohortData(bmSession& session, const bmAgeGroupTable& vAgeGroups, bmCalculateRates& rates,
                                bmClusterCohortData& out);
