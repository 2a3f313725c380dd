// EmptyMatrix: the release of a record's matrices, skipped where a matrix is already in its empty shape.
#pragma once

#include "foundation/BmMatrix.h"

namespace bm_models_detail {

// As m.ReSize(0, 0). A record that was never filled (the thousands of
// resample outputs made and freed per model) is left as it is: resizing an
// empty matrix to its own shape changes nothing but costs a call-path text.
inline void emptyMatrix(Matrix& m)
{
    if (m.Nrows() != 0 || m.Ncols() != 0) m.ReSize(0, 0);
}

// As v.ReSize(0): a column of no rows.
inline void emptyVector(ColumnVector& v)
{
    if (v.Nrows() != 0 || v.Ncols() != 1) v.ReSize(0);
}

}  // namespace bm_models_detail
