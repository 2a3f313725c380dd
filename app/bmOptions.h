// bmOptions: the rules the options page and the preferences dialog share.
#pragma once

#include <QString>

class QComboBox;

namespace bmOptions {

// Blanks and control characters trimmed from both ends, native separators kept and
// trailing separators removed (the root folder stays "/").
QString CleanDataDirectory(const QString& text);
// The list position (0-based) of the thread list 1 .. processors: the stored value, or
// the last position when it is 9999, not positive or beyond the list.
int ThreadListIndex(int stored, int processors);
int ProcessorCount();
// Fills the thread list 1 .. processors and selects the position of the stored value.
void FillThreadList(QComboBox* list, int stored);
// The settings' default data directory, cleaned for showing.
QString StoredDataDirectory();

// Checks the directory and stores the options; "The data directory does not exist."
// (caption "Error") and nothing stored when it does not exist. True when stored.
bool SaveOptions(const QString& directory, bool splash, int threads);
// All eleven nag options on, the note "All Bendmark warning messages have been turned
// on.", then the splash option from the check box.
void TurnOnAllNagWarnings(bool splash);

inline constexpr int kNagSplash = 3;
inline constexpr int kNagNewFeatures = 7;
inline constexpr int kNagTips = 9;

} // namespace bmOptions
