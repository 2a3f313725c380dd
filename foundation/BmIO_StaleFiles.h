// BmIO_StaleFiles: this program's temporary files left behind by a process that was killed, found and removed.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// When this process started (taken while the program loads): a temporary file of this
// program that is older was made by a process that is gone or by another instance.
std::time_t BmIO_ProcessStartTime();

// The hidden partial file of a save (BmIO_SaveFile): "." + the target's name + "." + eight
// letters or digits, for a target this program saves that way: an output, session or
// template file (".bmo", ".bms", ".bmt"), an export table (".Export." in a ".txt",
// ".csv" or ".xlsx" name) or the settings file "Settings.ini".
bool BmIO_IsSaveTemporaryName(const std::string& name);

// The temporary files of a run in the temporary folder: "bendmark_" + six letters or
// digits + ".bmo" (its output) or ".txt" (its copy of a workbook's text).
bool BmIO_IsRunTemporaryName(const std::string& name);

// Removes from the folder (not below it) every regular file whose name the predicate
// accepts, that belongs to this user, was last changed before this process started and
// that no process has open (so a file of another running instance stays). Returns how
// many were removed; a folder that cannot be read removes nothing.
int BmIO_RemoveStaleTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& isOurs);

// Keeps a temporary file that this process made and still uses (a run's output shown in a
// window until it is saved, a run's copy of a workbook's text) open for reading as long as
// it stands under that name, so that the sweep of another instance started meanwhile sees
// it in use and leaves it. A hold whose file was removed or renamed away is let go at the
// next call, so the holds never outnumber the files still there. A file that cannot be
// opened is not held.
void BmIO_HoldTemporary(const std::string& path);
