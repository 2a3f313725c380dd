// HarnessData: conversion of a group data file into the action's per-group series and variance matrix.
#include "harness/HarnessData.h"

#include <exception>
#include <vector>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"

// Works in two passes: the first groups the line numbers by identifier and checks each standard
// error, the second writes the arrays. data is not touched until the checks have passed, so a
// refused file leaves it as it was.
void harnessDataFromGroupData(const GroupDataFromFile& file, BendMkActionData& data)
try {
    const int32_t rows = file.mData.Nrows();
    if (rows == 0 || static_cast<int32_t>(file.vGroupIDs.size()) != rows)
        BmException::Generatef("The group data has %d rows and %d identifiers; at least 1 row with its identifier "
                               "is needed.",
                               "HarnessData", static_cast<int>(rows), static_cast<int>(file.vGroupIDs.size()));
    std::vector<std::string> ids;
    std::vector<std::vector<int32_t>> members;
    for (int32_t r = 1; r <= rows; ++r) {
        const std::string& id = file.vGroupIDs[r - 1];
        size_t g = 0;
        while (g < ids.size() && ids[g] != id) ++g;
        // ids and members grow together, so index g means the same group in both, and the search
        // from the front keeps the order of first appearance.
        if (g == ids.size()) {
            ids.push_back(id);
            members.emplace_back();
        }
        members[g].push_back(r);
        // The test is negated so that a NaN is refused along with 0 and negative values.
        if (!(file.mData(r, 3) > 0.0))
            BmException::Generatef("The standard error of data line %d (value=%g) is out of range, it must be above "
                                   "0.",
                                   "HarnessData", static_cast<int>(r), file.mData(r, 3));
    }
    const int32_t G = static_cast<int32_t>(ids.size());
    data._delete_Pointer();
    data.capstrGroupIDs.initialize(G);
    data.capcvX.initialize(G);
    data.capcvY.initialize(G);
    data.mV.ReSize(rows);
    // Only the diagonal is written below, so observations enter with zero covariance.
    data.mV = 0.0;
    int32_t row = 0;
    for (int32_t g = 0; g < G; ++g) {
        data.capstrGroupIDs[g] = ids[g].c_str();
        const int32_t n = static_cast<int32_t>(members[g].size());
        data.capcvX[g].ReSize(n);
        data.capcvY[g].ReSize(n);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t r = members[g][i];
            data.capcvX[g](i + 1) = file.mData(r, 1);
            data.capcvY[g](i + 1) = file.mData(r, 2);
            ++row;
            data.mV(row, row) = file.mData(r, 3) * file.mData(r, 3);
        }
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("harnessDataFromGroupData()", "HarnessData");
}

BendMkActionData readHarnessData(const std::string& fileName)
try {
    BendMkActionData data;
    harnessDataFromGroupData(GroupDataFromFile::readGroupDataFromFile(fileName), data);
    return data;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("readHarnessData()", "HarnessData");
}
