// bmBatchPath: the drive-prefix substitution of stored paths in a batch run.
#include "ui/session/bmBatchPath.h"

#include "app/bmRegistry.h"
#include "ui/run/bmRunInterfaces.h"

namespace bmSessionUi {

// Replaces a drive prefix by plain text substitution, without looking at the disk. The batch entry
// point reads both locations from the registry on each call and passes them to the general
// function.
BmString SubstituteDrivePrefix(const BmString& sPath, const BmString& sLocationJ, const BmString& sLocationP)
{
    if (sPath.GetLength() < 2 || sPath[1] != ':') return sPath;
    const char c = sPath[0];
    const BmString* pLocation = nullptr;
    if (c == 'J' || c == 'j') pLocation = &sLocationJ;
    if (c == 'P' || c == 'p') pLocation = &sLocationP;
    if (pLocation == nullptr || pLocation->GetIsEmpty()) return sPath;
    BmString s = *pLocation;
    // Only the letter and colon are dropped: J:/data/a.txt with the location /mnt/j becomes
    // /mnt/j/data/a.txt.
    s << sPath.GetSubstring(2, sPath.GetLength() - 2).GetCString();
    return s;
}

BmString BatchPathSubstitution(const BmString& sPath)
{
    if (!bmRunShell::Current().IsBatch()) return sPath;
    const bmRegistry registry;
    return SubstituteDrivePrefix(sPath, registry.GetLocation(bmRegistry::PathJ), registry.GetLocation(bmRegistry::PathP));
}

} // namespace bmSessionUi
