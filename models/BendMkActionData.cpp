// BendMkActionData: record operations and the two diagnostic dumps.
#include "models/BendMkActionData.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include "models/detail/EmptyMatrix.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmIO_File.h"


// Manages the lifetime of a grouped data record and writes its observations as a comma-separated
// file or as readable text. Identifiers, X and Y are parallel arrays with one element per group,
// while mV is a single matrix over all observations in group order. Both dumps therefore keep a
// running index across groups to find the variance of each line. Construction, copying, reset and
// destruction all go through the same few assign and release routines.
BendMkActionData::BendMkActionData()
{
    _initToDefault();
}

BendMkActionData::BendMkActionData(const BendMkActionData& other)
{
    *this = other;
}

BendMkActionData::~BendMkActionData()
{
    _release_AllocatedStorage();
}

void BendMkActionData::_initToDefault()
{
    mV.ReSize(0);
}

// Each element is emptied before its array is released. The record can be filled again afterwards.
void BendMkActionData::_delete_Pointer()
try {
    for (int32_t i = 0; i < capstrGroupIDs.GetSize(); ++i) capstrGroupIDs[i].Clear();
    capstrGroupIDs._release_AllocatedStorage();
    for (int32_t i = 0; i < capcvX.GetSize(); ++i) bm_models_detail::emptyVector(capcvX[i]);
    capcvX._release_AllocatedStorage();
    for (int32_t i = 0; i < capcvY.GetSize(); ++i) bm_models_detail::emptyVector(capcvY[i]);
    capcvY._release_AllocatedStorage();
    mV.ReSize(0);
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BendMkActionData", BmStdConversion::Announce);
}

void BendMkActionData::_release_AllocatedStorage()
{
    _delete_Pointer();
}

BendMkActionData& BendMkActionData::operator=(const BendMkActionData& other)
try {
    if (this == &other) return *this;
    // The series and mV are copied in two steps so that callers who don't need the variances can
    // use the first step alone.
    assignSeries(other);
    mV = other.mV;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BendMkActionData", BmStdConversion::Announce);
}

void BendMkActionData::assignSeries(const BendMkActionData& other)
{
    if (this == &other) return;
    capstrGroupIDs = other.capstrGroupIDs;
    capcvX = other.capcvX;
    capcvY = other.capcvY;
}

BendMkActionData& BendMkActionData::operator=(int)
{
    // The release has to come first, since _initToDefault resets only mV and would leave the old
    // series in place.
    _release_AllocatedStorage();
    _initToDefault();
    return *this;
}

int32_t BendMkActionData::GetNumObservations() const
{
    // Counts over capcvX rather than the identifiers, so the total is right even for data whose
    // identifiers were left empty.
    int32_t n = 0;
    for (int32_t i = 0; i < capcvX.GetSize(); ++i) n += capcvX[i].Nrows();
    return n;
}

void BendMkActionData::WriteDataToCSV(BmString fileName) const
try {
    // The file has no quoting: an identifier with a comma or a line break
    // would move the numbers of its lines into other fields on reading.
    for (int32_t i = 0; i < capstrGroupIDs.GetSize(); ++i) {
        // All identifiers are checked before any output is built, so a refused one leaves the
        // target file untouched.
        const std::string id(capstrGroupIDs[i].GetCString());
        if (id.find_first_of(",\r\n") != std::string::npos)
            BmGenerateExceptionf("Group ID \"%s\" of group %d contains a comma or a line break, which the "
                                 "comma-separated group data file cannot hold.",
                                 "BendMkActionData", id.c_str(), static_cast<int>(i + 1));
    }
    std::ostringstream out;
    // Under a global locale with decimal commas, 1.5 would be written as 1,5 and split into two
    // fields.
    out.imbue(std::locale::classic());
    out << "Group ID, X, Y, SE\n";
    int32_t k = 0;
    for (int32_t i = 0; i < capstrGroupIDs.GetSize(); ++i) {
        const ColumnVector& x = capcvX[i];
        const ColumnVector& y = capcvY[i];
        for (int32_t j = 1; j <= x.Nrows(); ++j) {
            // k is not reset per group, because mV stacks the groups. With groups of 3 and 2
            // observations, the first line of the second group uses mV(4, 4). The SE is the root
            // of that diagonal element.
            ++k;
            out << capstrGroupIDs[i].GetCString() << "," << x(j) << "," << y(j) << "," << std::sqrt(mV(k, k))
                << "\n";
        }
    }
    const std::string bytes = out.str();
    // The bytes go to a temporary name and only Commit puts them in place. The inner block closes
    // the file before that, and an exception on the way skips the commit.
    BmIO_SaveFile save(fileName.GetCString());
    {
        BmIO_File file(save.GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
        file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        file.Close();
    }
    save.Commit();
} catch (...) {
    BmRethrowWithCallpath("WriteDataToCSV()", "BendMkActionData", BmStdConversion::Announce);
}

BmString BendMkActionData::PrintDataInformation(int32_t lLogModel) const
try {
    const int32_t numGroups = capstrGroupIDs.GetSize();
    BmString text;
    text << "\n -- Data Information: ";
    text << "\n --- Basic Info of data --- \n";
    // The label has 34 characters, so the loop adds one blank to reach 35.
    BmString label("   -----The total number of groups");
    while (label.GetLength() < 35) label << ' ';
    text << label << "   :   " << numGroups << "\n";
    text << "   -----Group sizes (Group ID, Group Index, Group Size)\n   ------- ";
    for (int32_t i = 0; i < numGroups; ++i)
        text << "(" << capstrGroupIDs[i] << "," << (i + 1) << "," << capcvX[i].Nrows() << ") ";
    text << "\n";
    text << " --- Data detail: Group ID, X, Y, SE\n";

    // One pass fills four strings, which are then printed as one line each: identifiers, X, Y and
    // SE. Every value, the last included, is followed by a comma.
    BmString ids, xs, ys, ses;
    int32_t k = 0;
    for (int32_t i = 0; i < numGroups; ++i) {
        const ColumnVector& x = capcvX[i];
        const ColumnVector& y = capcvY[i];
        for (int32_t j = 1; j <= x.Nrows(); ++j) {
            ++k;
            ids << capstrGroupIDs[i] << ",";
            xs << x(j) << ",";
            // Only Y is transformed back; the SE on the next line stays on the scale of the stored
            // responses.
            ys << (lLogModel == 1 ? std::exp(y(j)) : y(j)) << ",";
            ses << std::sqrt(mV(k, k)) << ",";
        }
    }
    text << ids << "\n" << xs << "\n" << ys << "\n" << ses << "\n";
    text << "\n";
    return text;
} catch (...) {
    BmRethrowWithCallpath("PrintDataInformation()", "BendMkActionData", BmStdConversion::Announce);
}
