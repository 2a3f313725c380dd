// bmBatchPath: the network locations a batch run puts in place of the "J:" and "P:" drive prefixes of stored paths.
#pragma once

#include "foundation/BmString.h"

namespace bmSessionUi {

// A path that begins with "J:" or "P:" (either case) gets that prefix replaced by the
// location configured for it; any other path, an unconfigured location, or the letters
// standing anywhere but at the start leave the path as it is. The foundation's path
// conversion runs after this, on the result.
BmString SubstituteDrivePrefix(const BmString& sPath, const BmString& sLocationJ, const BmString& sLocationP);

// The same with the locations of the settings file, in a batch run only; outside a
// batch the path is returned unchanged.
BmString BatchPathSubstitution(const BmString& sPath);

} // namespace bmSessionUi
