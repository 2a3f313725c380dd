// The two range setters that every progress interface shares.
#include "foundation/BmProgressInterface.h"

void BmProgressInterface::SetRange(int32_t lMinimum, int32_t lMaximum)
{
    // Going from 0..100 to 200..300 fails this test, so the maximum moves first; the other order
    // would pass through 200..100.
    if (lMinimum < GetMaximum()) {
        SetMinimum(lMinimum);
        SetMaximum(lMaximum);
    } else {
        SetMaximum(lMaximum);
        SetMinimum(lMinimum);
    }
}

void BmProgressInterface::SetSubrange(int32_t lMinimum, int32_t lMaximum)
{
    // Equality takes the else branch too: from 0..10 to 10..20, minimum first would give 10..10.
    if (lMinimum < GetSubrangeMaximum()) {
        SetSubrangeMinimum(lMinimum);
        SetSubrangeMaximum(lMaximum);
    } else {
        SetSubrangeMaximum(lMaximum);
        SetSubrangeMinimum(lMinimum);
    }
}
