// Statistic kinds of Ratedesk column names, as the dictionary import of bmSession tells them apart.
#pragma once

#include "session/RDKExportDict.h"
#include "session/bmSession.h"

enum bmSession::StatType : int {
    STAT_COUNT = 0,
    STAT_TREND = 1,
    STAT_AGE_ADJUSTED_RATE = 2,
    STAT_CRUDE_RATE = 3,
    STAT_POPULATION = 4,
    STAT_CRUDE_RATE_TREND = 5,
    STAT_AGE_ADJUSTED_RATE_TREND = 6,
    STAT_STANDARD_ERROR = 7,
    STAT_STANDARD_ERROR_PVALUE = 8,
    STAT_LOWER_CI = 9,
    STAT_UPPER_CI = 10,
    STAT_STD_POP = 11,
    STAT_RATE_RATIO = 12,
    STAT_RATIO_LOWER_CI = 13,
    STAT_RATIO_UPPER_CI = 14,
    STAT_RATIO_PVALUE = 15,
    STAT_DELAY_RATE = 16,
    STAT_DELAY_CRUDE_RATE = 17,
    STAT_DELAY_AGE_ADJUSTED_RATE = 18,
    STAT_DELAY_TREND = 19,
    STAT_DELAY_RATE_TREND = 20,
    STAT_DELAY_CRUDE_RATE_TREND = 21,
    STAT_DELAY_AGE_ADJUSTED_RATE_TREND = 22,
    STAT_DELAY_COUNT = 23,
    STAT_DELAY_SE = 24,
    STAT_DELAY_LOWER_CI = 25,
    STAT_DELAY_UPPER_CI = 26,
    STAT_DELAY_ROW_PERCENT = 27,
    STAT_DELAY_CUM_ROW_PERCENT = 28,
    STAT_DELAY_COLUMN_PERCENT = 29,
    STAT_DELAY_CUM_COLUMN_PERCENT = 30,
    STAT_DELAY_RATE_RATIO = 31,
    STAT_DELAY_RATIO_LOWER_CI = 32,
    STAT_DELAY_RATIO_UPPER_CI = 33,
    STAT_DELAY_RATIO_PVALUE = 34,
    STAT_DELAY_SE_PVALUE = 35,
    STAT_IMPLICIT_DELAY_FACTOR = 36,
    STAT_IMPLICIT_DELAY_FACTOR_RATE = 37,
    STAT_IMPLICIT_DELAY_FACTOR_COUNT = 38,
    STAT_COMPOSITE_DELAY_FACTOR_COUNT = 39,
    STAT_COMPOSITE_DELAY_FACTOR_RATE = 40,
    STAT_DISPARITY = 41,
    STAT_TABLE_VARIABLE = 42
};

// The older import's record of a user dictionary; nothing reads or writes it as a file.
// A position of -1 means that the column is absent.
struct BMUserParamsDict {
    BmString sDataFileName;
    char cFieldDelimiter = '\t';
    // '.' or ' '; any other character is refused by the import.
    char cMissing = ' ';
    bool bVarNamesIncluded = false;
    // Name and optional format of every column, in column order (their positions are not read).
    BmVector<bmVariable> vVariables;
    BmVector<int> vByVarPositions;
    short iResponsePos = -1;
    short iRate1Pos = -1;
    short iRate2Pos = -1;
    short iPopulationPos = -1;
    short iStdErrorPos = -1;
    short iAdjustmentPos = -1;
    short iStdPopPos = -1;
    short iIndependentPos = -1;
    int32_t iCountPos = -1;
    short iHeterOption = 0;
};
