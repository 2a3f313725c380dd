// Built-in constant tables: settings-file keys, standard populations, role names and the session magic.
#pragma once

#include "foundation/BmString.h"

// Every table is read by index; the order of the entries is part of the settings
// file and of the standard-population dialog and must never change. The tables are
// built during static initialisation and are immutable afterwards.

// Keys of section "Nag Options", by nag index.
extern const BmString gvsNagOptionsName[11];
// Keys of section "Filter Options", by filter index.
extern const BmString gvsFilterOptionsName[6];
// Keys of section "MRU List", by recent-file index.
extern const BmString gvsMRUFileName[10];

// The built-in standard populations: file in the "stdpops" folder, the name the
// dialog lists, and the code the first field of that file's data lines carries.
extern const BmString gvsStdPopFilenames[10];
extern const BmString gvsStdPopDisplayNames[10];
extern const BmString gvsStdPopStandards[10];

// First counted text of every session block.
extern const BmString BENDMARKSESSION;

// Keys of the option records of the output window, graphs and export. The records
// themselves live with the result records; they take these tables as their
// class-level constants, since the session layer sits below them.
extern const BmString gvsExportOptionsName[16];
extern const BmString gvsGraphDisplayOptionsName[19];
extern const int gviGraphDisplayOptionsDefaults[19];
extern const BmString gvsOutputStringName[4];
extern const BmString gvsOutputOptionsName[51];
// 9999 means "not set".
extern const int gviOutputOptionsDefaults[51];
// Range labels of the output option record ("Last %d Obs." takes a count).
extern const BmString gvsOutputRangeLabels[3];

// Role names of a data column, in the order a column-role list offers them.
extern const BmString gvsDataVarNames[14];

// Labels of the delay and jump series.
extern const BmString gvsDelayLabels[2];
extern const BmString gvsJumpLabels[2];
extern const BmString gvsDelayVarLabels[7];
