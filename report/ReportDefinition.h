// One report definition as loaded: parameters, data sets bound to Ledgerflow
// item types with their key filters, and the body of elements with their
// hide rules and subreport wiring.
#pragma once

#include "ledgerflow/Item.h"

#include <QString>

#include <memory>
#include <vector>

namespace Report {

using Ledgerflow::FieldType;

struct Parameter {
    QString name;
    FieldType type = FieldType::Text;  // Bool, Int or Text
};

struct DataSetDef {
    QString name;
    const Ledgerflow::ItemType* itemType = nullptr;
    std::vector<int> fields;  // positions in the item type, in declared order
    struct Filter {
        int field;          // position in the item type
        QString parameter;  // the row's field must equal this parameter
    };
    std::vector<Filter> filters;
};

// A value in a text or a rule: a literal, a parameter or a field of the row
// in scope.
struct Operand {
    enum Kind { Literal, ParameterRef, FieldRef };
    Kind kind = Literal;
    FieldType type = FieldType::Text;
    QString name;    // parameter or field name
    int field = -1;  // position of a field in its item type
    Ledgerflow::FieldValue literal;
};

// Text made of operands joined end to end.
struct Term {
    std::vector<Operand> parts;
};

// A hide rule: an or / and / not of comparisons and boolean operands.
struct Expr {
    enum Kind { None, Or, And, Not, Compare, Value };
    enum Cmp { Eq, Ne, Lt, Le, Gt, Ge };
    Kind kind = None;
    Cmp cmp = Eq;
    std::vector<Expr> args;  // Or/And: any number, Not: one, Compare: two
    Operand operand;         // Value
};

struct Element {
    enum Kind { Heading, Text, Note, PageBreak, Table, Image, Record, Group, Subreport };
    Kind kind = Text;
    int line = 0;
    Expr hideIf;          // kind None: never hidden
    Term term;            // Heading, Text, Note
    int dataSet = -1;     // Table, Image, Record, Group: index in Definition::dataSets
    int field = -1;       // Image: the picture field
    struct Column {
        Term header;
        int field;
        Expr hideIf;
    };
    std::vector<Column> columns;   // Table; Record: label and field per entry
    std::vector<Element> captions; // Table: above; Image: below each picture
    std::vector<Element> notes;    // Table: below
    std::vector<int> groupBy;      // Group: key fields
    std::vector<Element> children; // Group
    QString subreport;             // Subreport: name of the definition
    struct Binding {
        QString parameter;  // parameter of the subreport
        Term value;         // in the scope of the parent
        int line;
    };
    std::vector<Binding> bindings;
};

struct Definition {
    QString name;
    QString source;  // file the definition came from
    std::vector<Parameter> parameters;
    std::vector<DataSetDef> dataSets;
    Term footer;     // the page footer line; only the root gives one
    std::vector<Element> body;

    const Parameter* FindParameter(const QString& parameterName) const;
    int FindDataSet(const QString& dataSetName) const;
};

// Reads one definition from its text; every name of a parameter, data set,
// item type or field is checked against the definition and Ledgerflow. A
// fault raises a BmException naming the source, the line and the name.
Definition ParseDefinition(const QString& text, const QString& source);

}  // namespace Report
