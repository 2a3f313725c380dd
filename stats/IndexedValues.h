// IndexedValues: a value with the position it came from, the element the sorting helpers order.
#pragma once

#include <cstdint>

// A plain engine record: the sorts compare dValue only and lIndex travels with it.
struct IndexedValues {
    int32_t lIndex = -1;
    double dValue = 0.0;

    IndexedValues() = default;
    IndexedValues(int32_t index, double value) : lIndex(index), dValue(value) {}
    IndexedValues(const IndexedValues&) = default;
    IndexedValues& operator=(const IndexedValues&) = default;
    // The array templates reset their elements by assigning 0: any int gives the default pair.
    IndexedValues& operator=(int)
    {
        _initToDefault();
        return *this;
    }

    void _initToDefault()
    {
        lIndex = -1;
        dValue = 0.0;
    }
    void _delete_Pointer() {}
    void _release_AllocatedStorage() {}
};
