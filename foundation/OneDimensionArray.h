// OneDimensionArray: the engine's owned, fixed-size, index-checked array, with its size record.
#pragma once

#include "foundation/BmException.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <type_traits>

// An index outside a fixed-size array. The message is the array's fixed text;
// the offending index and the valid range go into the call path's detail.
class BmArrayIndexException : public virtual BmException {
public:
    BmArrayIndexException(const char* message, const char* arrayName, int64_t index, int64_t count);

    [[noreturn]] static void ThrowOneDimension(int64_t index, int64_t count);
    [[noreturn]] static void ThrowTwoDimension(int64_t row, int64_t rows, int64_t columns);
};

// The number of elements of a OneDimensionArray; never negative.
class OneDimensionSize {
public:
    OneDimensionSize() { _initToDefault(); }
    OneDimensionSize(int32_t dimension) : m_dimension(dimension > 0 ? dimension : 0) {}
    OneDimensionSize& operator=(int32_t dimension)
    {
        m_dimension = dimension > 0 ? dimension : 0;
        return *this;
    }
    OneDimensionSize(const OneDimensionSize&) = default;
    OneDimensionSize& operator=(const OneDimensionSize&) = default;

    int32_t GetDimension() const { return m_dimension; }
    operator int32_t() const { return m_dimension; }
    bool CheckZeroDim() const { return m_dimension <= 0; }
    void print() const;

private:
    void _initToDefault() { m_dimension = 0; }
    int32_t m_dimension = 0;
};

// Elements are built by default construction followed by the assignment of
// the integer 0, so each element type gives a new element its own empty
// value (0, "0" for texts, a reset record).
template <class T>
class OneDimensionArray {
public:
    OneDimensionArray() { _initToDefault(); }
    explicit OneDimensionArray(int32_t count)
    {
        _initToDefault();
        _allocate_Storage_To_Pointer(OneDimensionSize(count));
    }
    OneDimensionArray(const OneDimensionArray& other)
    {
        _initToDefault();
        _allocate_Storage_To_Pointer(other.m_size);
        _copy_Data_Internally(other.m_pointer);
    }
    ~OneDimensionArray() { _release_AllocatedStorage(); }

    OneDimensionArray& operator=(const OneDimensionArray& other)
    {
        // Releasing first would destroy the source of a self-assignment.
        if (this == &other) return *this;
        _release_AllocatedStorage();
        _allocate_Storage_To_Pointer(other.m_size);
        _copy_Data_Internally(other.m_pointer);
        return *this;
    }

    // Assigns the value to every element; 0 gives each element its new value
    // again, down through every level of an array of arrays.
    template <class V>
    OneDimensionArray& operator=(const V& value)
    {
        for (int32_t i = 0; i < m_size.GetDimension(); ++i) m_pointer[i] = value;
        return *this;
    }

    T& operator[](int32_t index)
    {
        check(index);
        return m_pointer[index];
    }
    const T& operator[](int32_t index) const
    {
        check(index);
        return m_pointer[index];
    }

    // Frees the elements and creates count new ones (none for count <= 0);
    // when a source is given, its first count elements are copied in.
    void initialize(int32_t count, const T* source = nullptr)
    {
        _release_AllocatedStorage();
        _allocate_Storage_To_Pointer(OneDimensionSize(count));
        if (source != nullptr) _copy_Data_Internally(source);
    }

    T* GetPointer() { return m_pointer; }
    const T* GetPointer() const { return m_pointer; }
    const OneDimensionSize& GetSize() const { return m_size; }

    void print() const
        requires std::is_integral_v<T>
    {
        std::cout << "Data stored in the Pointer:" << '\n';
        for (int32_t i = 0; i < m_size.GetDimension(); ++i)
            std::cout << "Pointer[" << i << "]=" << static_cast<long long>(m_pointer[i]) << '\n';
    }

    void _delete_Pointer()
    {
        if (m_size.GetDimension() > 0 && m_pointer != nullptr) delete[] m_pointer;
        m_pointer = nullptr;
        m_size = 0;
    }
    void _release_AllocatedStorage() { _delete_Pointer(); }
    void _allocate_Storage_To_Pointer(const OneDimensionSize& size)
    {
        _release_AllocatedStorage();
        if (size.GetDimension() > 0) m_pointer = _reload_New(size);
        m_size = size;
    }

private:
    void _initToDefault()
    {
        m_pointer = nullptr;
        m_size = 0;
    }

    static T* _reload_New(const OneDimensionSize& size)
    {
        std::unique_ptr<T[]> block(new T[static_cast<size_t>(size.GetDimension())]);
        for (int32_t i = 0; i < size.GetDimension(); ++i) block[i] = 0;
        return block.release();
    }

    void _copy_Data_Internally(const T* source)
    {
        for (int32_t i = 0; i < m_size.GetDimension(); ++i) m_pointer[i] = source[i];
    }

    void check(int32_t index) const
    {
        if (index < 0 || index >= m_size.GetDimension())
            BmArrayIndexException::ThrowOneDimension(index, m_size.GetDimension());
    }

    T* m_pointer = nullptr;
    OneDimensionSize m_size;
};
