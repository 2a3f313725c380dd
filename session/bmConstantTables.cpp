// Built-in constant tables: the texts themselves.
#include "session/bmConstantTables.h"

// Defines the fixed texts and default numbers that are looked up by index. The tables are const,
// so they are visible to other sources only because the included header declares them extern. Some
// belong together by index: the three standard-population tables, and two option-name tables with
// their defaults. The sizes are written out, so a dropped entry still compiles: the later entries
// move down by one and the last becomes an empty text or 0.
const BmString gvsNagOptionsName[11] = {
    "Four Bendmarks",     "Hudsons Method",  "Coincident",
    "Splashscreen",       "Many Cohorts",    "Lower Permutations",
    "Default Font",       "New Features 4910", "Many Observations",
    "BM Tips",            "Final Selected Model Only",
};

const BmString gvsFilterOptionsName[6] = {
    "Valid All", "Valid Final", "Invalid", "Excluded", "Multiple", "MADWD",
};

// The number in the key is one more than the index: index 0 is "MRU File 1".
const BmString gvsMRUFileName[10] = {
    "MRU File 1", "MRU File 2", "MRU File 3", "MRU File 4", "MRU File 5",
    "MRU File 6", "MRU File 7", "MRU File 8", "MRU File 9", "MRU File 10",
};

// Entries 0 to 4 are the files for 19 age groups and 5 to 9 the same populations for 18, so index
// 1 and index 6 name the same population.
const BmString gvsStdPopFilenames[10] = {
    "US_Std_Million_2000_19AG.txt",
    "US_Std_Population_2000_19AG.txt",
    "Canadian_Std_Population_2011_19AG.txt",
    "European_Std_Million_2011_2030_19AG.txt",
    "World_Std_Million_2000_2025_19AG.txt",
    "US_Std_Million_2000_18AG.txt",
    "US_Std_Population_2000_18AG.txt",
    "Canadian_Std_Population_2011_18AG.txt",
    "European_Std_Million_2011_2030_18AG.txt",
    "World_Std_Million_2000_2025_18AG.txt",
};

const BmString gvsStdPopDisplayNames[10] = {
    "2000 U.S.Std Million (19 age groups)",
    "2000 U.S. Std Population (19 age groups - Census P25 - 1130)",
    "2011 Canadian Standard Population (19 age groups)",
    "European(EU-27 plus EFTA 2011-2030) Std Million(19 age groups)",
    "World(WHO 2000 - 2025) Std Million(19 age groups)",
    "2000 U.S.Std Million (18 age groups)",
    "2000 U.S. Std Population (18 age groups - Census P25 - 1130)",
    "2011 Canadian Standard Population (18 age groups)",
    "European(EU-27 plus EFTA 2011-2030) Std Million(18 age groups)",
    "World(WHO 2000 - 2025) Std Million(18 age groups)",
};

// Index 6 gives "204", the code that goes with US_Std_Population_2000_18AG.txt. As texts the codes
// keep their leading zeros; "016" turned into a number would be 16.
const BmString gvsStdPopStandards[10] = {
    "201", "203", "016", "014", "010", "200", "204", "015", "013", "009",
};

const BmString BENDMARKSESSION = "BendMarkSession";

const BmString gvsExportOptionsName[16] = {
    "All Models in Same Column",
    "Output By Group Headers",
    "Remove Best Model Flags",
    "Remove BM Flags",
    "Models",
    "Line Delimiter",
    "Missing Character",
    "Field Delimiter",
    "By Variable Format",
    "Export Type",
    "Include Bendmark Estimates",
    "Graphs",
    "Use High Resolution Graphs",
    "High Resolution Graph Width",
    "High Resolution Graph Height",
    "Export Header Row",
};

const BmString gvsGraphDisplayOptionsName[19] = {
    "Color",           "Symbol",          "Symbol Size",     "Show Grid",
    "Line Width",      "Show Legend",     "Legend Prec",     "Comp Symbol",
    "Show APC Ranges", "Legend Location", "Bendmark Labels", "Single Color",
    "APC Segment Precision", "CR Estimate Precision", "Legend X", "Legend Y",
    "Font Title Size", "Font Footnote Size", "Font Legend Size",
};

// Same order as the names above: Symbol Size at index 2 starts at 6, Font Title Size at index 16
// starts at 10.
const int gviGraphDisplayOptionsDefaults[19] = {
    0, 1, 6, 1, 1, 1, 2, 3, 1, 0, 0, 1, 1, 4, -1, -1, 10, 8, 8,
};

// The first text differs from the key "AAPC End Ranges" in the next table by one space, and the
// second and third occur there unchanged, so the two tables must not be searched as one.
const BmString gvsOutputStringName[4] = {
    "AAPC EndRanges", "AAPC Start Ranges", "AAPC Custom Ranges", "AAPC Final Ranges",
};

// The spelling is part of the key, odd forms such as "Coeffeicents" and "Strl" included: a changed
// text no longer matches what a settings file already holds.
const BmString gvsOutputOptionsName[51] = {
    "Data Tab X Val Prec",
    "Data Tab Y Val Prec",
    "Model Tab Squared Error Prec",
    "Model Tab Bendmark Value Prec",
    "Model Tab Parameter Estimate Prec",
    "Model Tab F Stat Prec",
    "Model Tab Show Model Info",
    "Model Tab Show Bendmarks",
    "Model Tab Show Regular Coeffeicents",
    "Model Tab Show APCs",
    "Model Tab Segment Range Prec",
    "Data Tab Show APCs",
    "Data Tab APC Prec",
    "Model Tab Show Covariance Matrix",
    "Model Tab Covariance Prec",
    "Model Tab Show Correlation Matrix",
    "Model Tab Correlation Prec",
    "Model Tab Show AAPCs",
    "Model Tab AAPC Prec",
    "AAPC Full Range",
    "AAPC End Ranges",
    "AAPC Start Ranges",
    "AAPC Custom Ranges",
    "AAPC StrL EndRanges",
    "AAPC StrL Start Ranges",
    "AAPC Strl Custom Ranges",
    "AAPC Strl Final Ranges",
    "Trend Tab Show Bendmarks",
    "Trend Tab Bendmark Value Prec",
    "Trend Tab APC Prec",
    "Data Tab Standard Error Prec",
    "Comparison Tab P-Value",
    "Comparison Tab Significance Level",
    "Data Tab Show SEs",
    "Model Tab Jump Prec",
    "Model Tab CR Prec",
    "Model Tab Show Jump",
    "Model Tab Show CR",
    "Data Tab Matrix Prec",
    "Data Tab Show Matrix",
    "MADWD Prec",
    "Trends Tab P > |t|",
    "Trends Tab APC Range Prec",
    "Trends Tab P-Value",
    "Decimal Separator",
    "Cluster Tab Parameter Estimate Prec",
    "Cluster Tab Bendmark Value Prec",
    "Cluster Tab APC Segment Range Prec",
    "Cluster Tab APC Value Prec",
    "Cluster Tab MADWD Prec",
    "Cluster Tab Q Star Prec",
};

// Goes with the names above by index: 192 at index 20 belongs to "AAPC End Ranges", and the 9999
// entries at 23 to 26 to the four StrL and Strl range keys.
const int gviOutputOptionsDefaults[51] = {
    0, 2, 4, 0, 6, 7, 1, 1, 1, 1, 0, 0, 4, 0, 6, 0, 6, 1, 4, 1, 192, 0, 1, 9999, 9999, 9999,
    9999, 1, 0, 4, 4, 6, 7, 0, 4, 5, 1, 1, 4, 1, 3, 6, 0, 6, 0, 0, 0, 0, 4, 3, 4,
};

// Index 0 has no %d, while 1 and 2 need one integer when used as a format.
const BmString gvsOutputRangeLabels[3] = {
    "Full Range", "Last %d Obs.", "First %d Obs.",
};

const BmString gvsDataVarNames[14] = {
    "--skip, not used in Bendmark--",
    "Independent Variable",
    "By-Variable",
    "Age-Adjusted Rate",
    "Count",
    "Population",
    "Standard Error",
    "Adjustment Variable",
    "Standard Population",
    "Numerator",
    "Denominator",
    "Crude Rate",
    "Percent",
    "Proportion",
};

// A true condition used as the index picks "Non-Delay", since true converts to 1; the jump labels
// below work the same way.
const BmString gvsDelayLabels[2] = {"Delay", "Non-Delay"};
const BmString gvsJumpLabels[2] = {"Jump", "Non-Jump"};
const BmString gvsDelayVarLabels[7] = {
    "Delay Rate",
    "Delay Crude Rate",
    "Delay Age-Adjusted Rate",
    "Delay Trend",
    "Delay Crude Rate/Trend",
    "Delay Age-Adjusted Rate/Trend",
    "Delay Count",
};
