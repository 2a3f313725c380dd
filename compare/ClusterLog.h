// ClusterLog: the text log of the logged clustering run and the fitted tables it builds from best-model fits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "results/bmClusteringRecords.h"
#include "results/bmTable.h"

class bmSession;

class ClusterLog {
public:
    // An empty line, the title, "Dinmenstions:(rows,cols)" and one line per row, every value
    // written "%.10f" in the C locale and followed by ','. Line ends are "\n".
    static std::string matrixBlock(const std::string& title, const Matrix& M);
    // The settings, the groups and the best partition of every number of clusters, as the run
    // appends them for one cohort.
    static std::string runBlock(int32_t kMax, int32_t kMin, int32_t numPerm, int32_t maxClusters,
                                const OneDimensionArray<BmString>& groupIds, int32_t K,
                                const OneDimensionArray<PartitionInfo>& partitions);
    // "ClusteringResult-" criterion "-Type-" order ".txt".
    static std::string fileName(const BmString& sCriterion, const BmString& sOrder);
    // The folder "clustering" beside the session's data file, or in the current folder when the
    // session names none; created when missing. Empty (no log) when it cannot be made, or when
    // the name is a link or not a folder.
    static std::filesystem::path folder(const bmSession* pSession);
    // Appends under the lock that every logged run shares; false when the file cannot be written.
    static bool append(const std::filesystem::path& file, const std::string& text);
    // The fitted table of a best-model fit with k bendmarks: graph (real x, observed, fitted,
    // residual; back on the rate scale only for a log-linear model), bendmarks, segments, slope
    // changes, the first AAPC and the fit statistics, each part as far as the fit holds it.
    static bmTable tableOf(const BaseBMRegModel_ModelOutput& M, const ColumnVector& cvY, const Matrix& mX, bool bLog,
                           int32_t k);
};
