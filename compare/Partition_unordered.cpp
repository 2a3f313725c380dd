// Partition_unordered: releases and deep copies.
#include "compare/Partition_unordered.h"

// Copies and empties the five per-level arrays as one unit, because an entry of one array has
// meaning only beside the same level's entries in the others. The copy constructor relies on this
// assignment, and assigning any int empties the state.
Partition_unordered& Partition_unordered::operator=(const Partition_unordered& other)
{
    if (this == &other) return *this;
    vvlClusters = other.vvlClusters;
    vvlRemaining = other.vvlRemaining;
    vvlCompanions = other.vvlCompanions;
    vvlSubset = other.vvlSubset;
    vbStarted = other.vbStarted;
    return *this;
}

Partition_unordered& Partition_unordered::operator=(int)
{
    _delete_Pointer();
    return *this;
}

void Partition_unordered::_delete_Pointer()
{
    vvlClusters._release_AllocatedStorage();
    vvlRemaining._release_AllocatedStorage();
    vvlCompanions._release_AllocatedStorage();
    vvlSubset._release_AllocatedStorage();
    vbStarted._release_AllocatedStorage();
}
