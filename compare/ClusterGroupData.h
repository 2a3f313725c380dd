// ClusterGroupData: the row form of a cohort's grouped data turned into one series per group for clustering.
#pragma once

#include <cstdint>

#include "models/BendMkActionData.h"
#include "models/GroupDataFromFile.h"

class ClusterGroupData {
public:
    // Rows: column 1 X, column 2 Y (a rate), column 3 the standard error of Y. Groups follow the
    // first appearance of their identifiers (compared byte for byte), rows keep their order.
    // lLogModel == 1: Y becomes ln(y) and the variance se^2 / y^2. lErrorModel == 0: unit
    // variances (after the two rules above). Off-diagonal variances are 0.
    static BendMkActionData prepareClusterGroupData(const GroupDataFromFile& data, int32_t lLogModel,
                                                    int32_t lErrorModel);
};
