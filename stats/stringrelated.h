// stringrelated: number text for the evaluation printouts.
#pragma once

#include "foundation/BmString.h"

class stringrelated {
public:
    // Fixed notation with 14 digits after the point ("%.14f"), in the C numeric locale.
    static BmString doubleToString(double x);
};
