// BmIO_StaleFiles: the program's own temporary folder, the marker naming the process that made each part of it, and the removal of what a process that is gone left there.
#pragma once

#include <string>

// The program's own folder in the temporary folder ($TMPDIR, else /tmp): "bendmark-temp-"
// + the user's id, a folder of this user's alone (mode 0700, owned by them, not a link).
// Nothing but this program puts anything in it.
std::string BmIO_TemporaryRoot();

// This process's folder for its temporary files, made at the first call inside the
// program's own folder, with a marker "process" naming this process (its id, its start
// time and the boot it runs in). When the program's own folder is another's or not
// private, a private folder of this process's own is made beside it instead (the sweep
// never looks there). At normal exit the folder and what is left in it go. A
// BmException when no folder can be made.
std::string BmIO_ProcessTemporaryFolder();

// A save writes its partial file beside its target (the rename must stay on one file
// system); its proof of origin is an entry in this process's folder naming that very file
// (its path, device and inode). Returns the entry's path, or an empty text when none could
// be written (the save goes on; a killed save's partial file then simply stays).
std::string BmIO_RecordSaveTemporary(const std::string& temporary);
// The save is over (committed or abandoned): its entry goes.
void BmIO_ForgetSaveTemporary(const std::string& entry);

// Removes, in the program's own folder `root`, the folders whose marker names a process
// that is gone: the files in them, and the partial files of saves that their entries name
// when each is still the very file the entry recorded. A folder without a marker, with a
// marker naming a live process or one that cannot be read, another user's, and everything
// outside `root` stay. A `root` that is not a private folder of this user removes nothing.
// Returns how many files were removed.
int BmIO_RemoveStaleTemporaries(const std::string& root = BmIO_TemporaryRoot());
