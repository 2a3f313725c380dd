// TwoDimensionArray: the engine's owned, fixed-size table indexed [row][column], with its size record.
#pragma once

#include "foundation/OneDimensionArray.h"

#include <cstdint>
#include <memory>

// Rows and columns of a TwoDimensionArray; neither is ever negative.
class TwoDimensionSize {
public:
    TwoDimensionSize() { _initToDefault(); }
    TwoDimensionSize(int32_t rows, int32_t columns) { SetDimensions(rows, columns); }
    TwoDimensionSize& operator=(int32_t dimension)
    {
        SetDimensions(dimension, dimension);
        return *this;
    }
    TwoDimensionSize(const TwoDimensionSize&) = default;
    TwoDimensionSize& operator=(const TwoDimensionSize&) = default;

    bool operator==(const TwoDimensionSize& other) const
    {
        return m_first == other.m_first && m_second == other.m_second;
    }

    void SetDimensions(int32_t rows, int32_t columns)
    {
        m_first = rows > 0 ? rows : 0;
        m_second = columns > 0 ? columns : 0;
    }
    // 1 gives the rows, 2 the columns, any other number the rows.
    int32_t GetDimension(int which) const { return which == 2 ? m_second : m_first; }
    int32_t GetRows() const { return m_first; }
    int32_t GetColumns() const { return m_second; }
    int64_t GetNumElements() const { return static_cast<int64_t>(m_first) * m_second; }
    bool CheckZeroDim() const { return GetNumElements() <= 0; }
    void print() const;

private:
    void _initToDefault() { m_first = m_second = 0; }
    int32_t m_first = 0;
    int32_t m_second = 0;
};

// The rows live in one block; operator[] checks the row and hands out the row
// for unchecked column indexing. A table with rows but no columns has no
// storage, so it refuses every row rather than hand out a row of nothing.
template <class T>
class TwoDimensionArray {
public:
    TwoDimensionArray() { _initToDefault(); }
    TwoDimensionArray(int32_t rows, int32_t columns)
    {
        _initToDefault();
        _allocate_Storage_To_Pointer(TwoDimensionSize(rows, columns));
    }
    TwoDimensionArray(const TwoDimensionArray& other)
    {
        _initToDefault();
        copyFrom(other);
    }
    ~TwoDimensionArray() { _release_AllocatedStorage(); }

    TwoDimensionArray& operator=(const TwoDimensionArray& other)
    {
        if (this == &other) return *this;
        _delete_Pointer();
        copyFrom(other);
        return *this;
    }

    T* operator[](int32_t row)
    {
        check(row);
        return m_block + static_cast<int64_t>(row) * m_size.GetColumns();
    }
    const T* operator[](int32_t row) const
    {
        check(row);
        return m_block + static_cast<int64_t>(row) * m_size.GetColumns();
    }

    // Frees the elements and creates rows x columns new ones.
    void initialize(int32_t rows, int32_t columns) { _allocate_Storage_To_Pointer(TwoDimensionSize(rows, columns)); }

    const TwoDimensionSize& GetSize() const { return m_size; }
    int32_t GetNumRows() const { return m_size.GetRows(); }
    int32_t GetNumColumns() const { return m_size.GetColumns(); }

    void _delete_Pointer()
    {
        delete[] m_block;
        m_block = nullptr;
        m_size = 0;
    }
    void _release_AllocatedStorage() { _delete_Pointer(); }
    void _allocate_Storage_To_Pointer(const TwoDimensionSize& size)
    {
        _delete_Pointer();
        if (!size.CheckZeroDim()) {
            const int64_t n = size.GetNumElements();
            std::unique_ptr<T[]> block(new T[static_cast<size_t>(n)]);
            for (int64_t i = 0; i < n; ++i) block[i] = 0;
            m_block = block.release();
        }
        m_size = size;
    }

private:
    void _initToDefault()
    {
        m_block = nullptr;
        m_size = 0;
    }

    void copyFrom(const TwoDimensionArray& other)
    {
        _allocate_Storage_To_Pointer(other.m_size);
        const int64_t n = m_block != nullptr ? m_size.GetNumElements() : 0;
        for (int64_t i = 0; i < n; ++i) m_block[i] = other.m_block[i];
    }

    void check(int32_t row) const
    {
        if (row < 0 || row >= m_size.GetRows() || m_size.GetColumns() <= 0)
            BmArrayIndexException::ThrowTwoDimension(row, m_size.GetRows(), m_size.GetColumns());
    }

    T* m_block = nullptr;
    TwoDimensionSize m_size;
};
