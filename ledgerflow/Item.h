// The shape every Ledgerflow row shares: its table of field names and types,
// read access to any field by position, and the list that owns the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Ledgerflow {

enum class FieldType { Int, Bool, Double, Text, Bytes, TextList };

// "int", "bool", "double", "text", "bytes", "text list".
const char* FieldTypeName(FieldType type);

struct FieldInfo {
    const char* name;
    FieldType type;
};

using Bytes = std::vector<unsigned char>;
using TextList = std::vector<std::string>;
using FieldValue = std::variant<int32_t, bool, double, std::string, Bytes, TextList>;

// One item class: its name and its fields in property order.
struct ItemType {
    const char* name;
    std::vector<FieldInfo> fields;

    // "Ledgerflow::" + name: the name the report definitions give.
    std::string FullName() const;
    // Position of a field, or -1 when the item has none of that name.
    int FieldIndex(std::string_view fieldName) const;
};

// Every item class of the library, in a fixed order.
const std::vector<const ItemType*>& AllItemTypes();
// The item class of that name (plain or with "Ledgerflow::"), or null.
const ItemType* FindItemType(std::string_view name);

class Item {
public:
    virtual ~Item() = default;
    virtual const ItemType& ItemTypeInfo() const = 0;
    // The field at a position of ItemTypeInfo().fields; out of range gives an empty text.
    virtual FieldValue Value(std::size_t index) const = 0;
};

// Read access to a list of rows whatever its item class.
class ItemListBase {
public:
    virtual ~ItemListBase() = default;
    virtual const ItemType& ItemTypeInfo() const = 0;
    virtual std::size_t Count() const = 0;
    virtual const Item& At(std::size_t index) const = 0;
};

template <class T>
class ItemList : public ItemListBase {
public:
    const ItemType& ItemTypeInfo() const override { return T::StaticType(); }
    std::size_t Count() const override { return m_items.size(); }
    const Item& At(std::size_t index) const override { return m_items.at(index); }

protected:
    template <class... Args>
    void Append(Args&&... args) { m_items.emplace_back(std::forward<Args>(args)...); }
    std::vector<T> m_items;
};

}  // namespace Ledgerflow
