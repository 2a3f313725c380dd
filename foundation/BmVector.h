// BmVector and BmSortedVector: the growable, index-checked arrays of the whole program.
#pragma once

#include "foundation/BmException.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Elements are held by value; a vector of pointers copies the pointers and
// never deletes what they point to. Positions returned by AddElement, BFind
// and InsertElement are indexes; the end position is GetNumElements(). They
// stay meaningful only until the next addition or removal.
template <class T>
class BmVector {
public:
    using Storage = std::vector<T>;
    using Reference = typename Storage::reference;
    using ConstReference = typename Storage::const_reference;

    BmVector() = default;
    // The second count is accepted for the callers' sake and has no effect.
    BmVector(uint32_t count, uint32_t /*unusedCount*/, const T& value) : m_elements(count, value) {}
    BmVector(const BmVector&) = default;
    BmVector& operator=(const BmVector&) = default;
    virtual ~BmVector() = default;

    uint32_t GetNumElements() const { return static_cast<uint32_t>(m_elements.size()); }
    uint32_t GetEndPosition() const { return GetNumElements(); }

    Reference GetElement(uint32_t index)
    {
        check(index);
        return m_elements[index];
    }
    ConstReference GetElement(uint32_t index) const
    {
        check(index);
        return m_elements[index];
    }
    T& GetElement(T& target, uint32_t index) const
    {
        check(index);
        target = m_elements[index];
        return target;
    }
    void PutElement(const T& value, uint32_t index)
    {
        check(index);
        m_elements[index] = value;
    }
    uint32_t AddElement(const T& value)
    {
        m_elements.push_back(value);
        return GetNumElements() - 1;
    }
    void RemoveElement(uint32_t index)
    {
        check(index);
        m_elements.erase(m_elements.begin() + index);
    }
    void RemoveAllElements() { m_elements.clear(); }

    typename Storage::iterator begin() { return m_elements.begin(); }
    typename Storage::iterator end() { return m_elements.end(); }
    typename Storage::const_iterator begin() const { return m_elements.begin(); }
    typename Storage::const_iterator end() const { return m_elements.end(); }

protected:
    void check(uint32_t index) const
    {
        if (index >= m_elements.size())
            BmException::Generatef("Index %d out of range; vector is from %d to %d", "BmVector",
                                   static_cast<int>(static_cast<int32_t>(index)), 0,
                                   static_cast<int>(m_elements.size()) - 1);
    }

    Storage m_elements;
};

// Comparators of the sorted vector; a value that is not a number is neither
// less than nor equal to anything, so it is never found.
struct LT {
    bool operator()(double a, double b) const { return a < b; }
};
struct EQ {
    bool operator()(double a, double b) const { return a == b; }
};

// A vector kept in ascending order by InsertElement (AddElement and PutElement
// of the base do not keep the order and are not meant for it).
template <class T, class TBase, class TLess, class TEqual>
class BmSortedVector : public TBase {
public:
    // With bFirst true the first of several equal elements, otherwise the
    // last; the end position when no element equals the value.
    uint32_t BFind(const T& value, bool bFirst) const
    {
        const auto& v = this->m_elements;
        auto it = bFirst ? std::lower_bound(v.begin(), v.end(), value, m_less)
                         : std::upper_bound(v.begin(), v.end(), value, m_less);
        if (!bFirst && it != v.begin()) --it;
        if (it != v.end() && m_equal(*it, value)) return static_cast<uint32_t>(it - v.begin());
        return this->GetNumElements();
    }

    // Inserts before equal elements with bFirst true, after them otherwise;
    // equal values are kept, not merged.
    uint32_t InsertElement(const T& value, bool bFirst)
    {
        auto& v = this->m_elements;
        auto it = bFirst ? std::lower_bound(v.begin(), v.end(), value, m_less)
                         : std::upper_bound(v.begin(), v.end(), value, m_less);
        it = v.insert(it, value);
        return static_cast<uint32_t>(it - v.begin());
    }

private:
    TLess m_less;
    TEqual m_equal;
};

using BmSortedDoubleVector = BmSortedVector<double, BmVector<double>, LT, EQ>;
