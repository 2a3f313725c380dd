// Index errors and printouts of the fixed-size arrays' size records.
#include "foundation/OneDimensionArray.h"
#include "foundation/TwoDimensionArray.h"

#include <string>

// Builds the exception raised when an index check of the fixed-size arrays fails, and prints their
// size records. Each throw helper pairs its own fixed text with an array name, and the constructor
// turns the index and count into a readable range.
BmArrayIndexException::BmArrayIndexException(const char* message, const char* arrayName, int64_t index,
                                             int64_t count)
    : BmException(message, arrayName)
{
    // The last valid index is count - 1: index 5 in an array of 3 gives "index 5, valid [0, 2]". A
    // count of 0 gives "[0, -1]", a range that no index satisfies.
    const std::string detail = "index " + std::to_string(index) + ", valid [0, " + std::to_string(count - 1) + "]";
    AddCallpath("operator[]()", arrayName, detail.c_str());
}

void BmArrayIndexException::ThrowOneDimension(int64_t index, int64_t count)
{
    throw BmArrayIndexException("Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray",
                                "OneDimensionArray", index, count);
}

void BmArrayIndexException::ThrowTwoDimension(int64_t row, int64_t rows, int64_t columns)
{
    // A table without columns has no valid row, whatever its row count says.
    throw BmArrayIndexException("Index Limit Exceeded! inside MyOwnArray:: operator[]() of TwoDimensionArray",
                                "TwoDimensionArray", row, columns > 0 ? rows : 0);
}

void OneDimensionSize::print() const
{
    std::cout << '\n' << "This is an OneDimensionSize object:" << '\n'
              << "The dimension is : " << m_dimension << '\n';
}

void TwoDimensionSize::print() const
{
    std::cout << '\n' << "This is a TwoDimensionSize object:" << '\n'
              << "The first dimension is : " << m_first << '\n'
              << "The Second dimension is : " << m_second << '\n';
}
