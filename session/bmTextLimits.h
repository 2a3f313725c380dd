// bmTextLimits: the longest text a session holds in each kind of field, in bytes (UTF-8, without the NUL).
#pragma once

#include <cstddef>

// Each limit is far beyond what a person types or a data file names, and well below what
// would make the windows, the run and the output files slow down: a longer text is refused
// where it enters the session (a setter, or the session block as it is read), before it is
// copied anywhere.
namespace bmTextLimits {

// Variable names, cluster format names, the version and checksum texts.
inline constexpr size_t kName = 1024;
// The interval name and any string option without a kind of its own.
inline constexpr size_t kTitle = 1024;
// File names: the data file, the variance-covariance matrix file, the temporary input.
inline constexpr size_t kPath = 4096;
// Labels: of format lines, cohorts, adjustment and cluster groups, selected tree nodes,
// and the last values of the cohorts.
inline constexpr size_t kLabel = 64 * 1024;
// The session note.
inline constexpr size_t kNote = 1024 * 1024;
// The whole format text of one variable in the session block (all its lines).
inline constexpr size_t kFormatText = 64 * 1024 * 1024;

} // namespace bmTextLimits
