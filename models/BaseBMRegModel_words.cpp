// BaseBMRegModel method vocabulary: model words and indicators, and the short and long result layouts.
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"


namespace {
// Translates model settings between numbers and words, and AAPC results between a nine-value and a
// ten-value layout. The two word methods undo each other for the known values and fall back to the
// same defaults for others. The long layout begins with the two interval ends but has no place for
// the degrees of freedom, so each conversion takes from its caller what the source layout lacks.
const char* const kClass = "BaseBMRegModel";
}

// An unlisted indicator gets the default word: model type 7 becomes "Identical", which
// getModelIndicators reads back as 1.
void BaseBMRegModel::getModelWords(BmString& strModelWord, BmString& strLogWord, BmString& strSearchWord,
                                   int32_t lIndicatorModelType, int32_t lIndicatorLogModel, int32_t lSearchMethod)
try {
    strModelWord = lIndicatorModelType == 2 ? "Parallel" : "Identical";
    strLogWord = lIndicatorLogModel == 1 ? "Log" : "NonLog";
    strSearchWord = lSearchMethod == 1 ? "Hudson" : (lSearchMethod == 2 ? "CubicSpline" : "GridSearch");
} catch (...) {
    BmRethrowWithCallpath("getModelWords()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::getModelIndicators(int32_t& lIndicatorModelType, int32_t& lIndicatorLogModel,
                                        int32_t& lSearchMethod, const BmString& strModelWord,
                                        const BmString& strLogWord, const BmString& strSearchWord)
{
    // Words are compared whole and case-sensitively; anything else keeps the
    // default reading: identical lines, linear scale, grid search.
    lIndicatorModelType = strModelWord == "Parallel" ? 2 : 1;
    lIndicatorLogModel = strLogWord == "Log" ? 1 : 0;
    lSearchMethod = 0;
    if (strSearchWord == "Hudson")
        lSearchMethod = 1;
    else if (strSearchWord == "CubicSpline")
        lSearchMethod = 2;
}

ColumnVector BaseBMRegModel::convert_AAPCResults_shorttolong(const ColumnVector& cvShort,
                                                             const ColumnVector& cvInterval)
try {
    // The sizes are minimums; values beyond the ninth and the second are ignored.
    if (cvShort.Nrows() < 9 || cvInterval.Nrows() < 2)
        BmGenerateExceptionf("A short result of %d values (9 needed) and an interval of %d values (2 needed) "
                             "cannot make a long result",
                             "BaseBMRegModel::convert_AAPCResults_shorttolong()", static_cast<int>(cvShort.Nrows()),
                             static_cast<int>(cvInterval.Nrows()));
    ColumnVector r(10);
    r(1) = cvInterval(1);
    r(2) = cvInterval(2);
    r(3) = cvShort(1);
    r(4) = cvShort(2);
    // Short value 3, the degrees of freedom, is left out, so values 4 to 9 move up by just one
    // place, to 5 to 10.
    for (int32_t i = 4; i <= 9; ++i) r(i + 1) = cvShort(i);
    return r;
} catch (...) {
    BmRethrowWithCallpath("convert_AAPCResults_shorttolong()", kClass, BmStdConversion::Announce);
}

// Drops the two interval ends. Converting to long and back restores the nine values only if dDF is
// the value that was left out.
ColumnVector BaseBMRegModel::convert_AAPCResults_longtoshort(const ColumnVector& cvLong, double dDF)
try {
    if (cvLong.Nrows() < 10)
        BmGenerateExceptionf("A long result of %d values (10 needed) cannot make a short result",
                             "BaseBMRegModel::convert_AAPCResults_longtoshort()", static_cast<int>(cvLong.Nrows()));
    ColumnVector r(9);
    r(1) = cvLong(3);
    r(2) = cvLong(4);
    r(3) = dDF;
    // Long values 5 to 10 go to places 4 to 9, behind the dDF just stored in place 3.
    for (int32_t i = 5; i <= 10; ++i) r(i - 1) = cvLong(i);
    return r;
} catch (...) {
    BmRethrowWithCallpath("convert_AAPCResults_longtoshort()", kClass, BmStdConversion::Announce);
}
