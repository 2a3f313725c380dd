// Partition_unordered: the state of the enumeration of unordered partitions into K clusters.
#pragma once

#include <cstdint>

#include "foundation/OneDimensionArray.h"

// Five arrays of K entries, entry l - 1 for level l; all empty until the enumeration starts.
class Partition_unordered {
public:
    Partition_unordered() { _initToDefault(); }
    Partition_unordered(const Partition_unordered& other) { *this = other; }
    ~Partition_unordered() { _release_AllocatedStorage(); }
    Partition_unordered& operator=(const Partition_unordered& other);
    Partition_unordered& operator=(int);

    void _initToDefault() {}
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    void releaseData() {}

    // The cluster chosen at each level: together the current partition.
    OneDimensionArray<OneDimensionArray<int32_t>> vvlClusters;
    // Groups not yet placed when the level starts.
    OneDimensionArray<OneDimensionArray<int32_t>> vvlRemaining;
    // The remaining groups without the level's leader.
    OneDimensionArray<OneDimensionArray<int32_t>> vvlCompanions;
    // 1-based positions into vvlCompanions that join the leader.
    OneDimensionArray<OneDimensionArray<int32_t>> vvlSubset;
    OneDimensionArray<bool> vbStarted;
};
